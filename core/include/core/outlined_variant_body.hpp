#pragma once

// The members of core::Outlined, for the one source file that instantiates each.

#include <core/outlined_variant.hpp>

namespace core {

template <class Variant> Outlined<Variant>::Outlined() = default;
template <class Variant> Outlined<Variant>::Outlined(const Outlined& other) = default;
template <class Variant> Outlined<Variant>::Outlined(Outlined&& other) noexcept = default;
template <class Variant> Outlined<Variant>& Outlined<Variant>::operator=(const Outlined& other) = default;
template <class Variant> Outlined<Variant>& Outlined<Variant>::operator=(Outlined&& other) noexcept = default;
template <class Variant> Outlined<Variant>::~Outlined() = default;

} // namespace core
