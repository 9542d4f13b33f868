#pragma once

// The members of core::Outlined, for the one source file that instantiates each.
//
// They are written by hand rather than defaulted. The standard variant copies, moves and makes itself from
// an alternative by constructing its whole storage at that alternative's index, and reaching index i walks i
// nested unions, so a variant of n alternatives instantiates about n²/2 constructors for each of them.
// Starting from the first alternative and emplacing the source's value instead goes through the variant's
// plain emplace, which reaches the alternative's storage directly. A copy is made before the emplace, so an
// alternative whose copy throws leaves the target as it was.

#include <core/outlined_variant.hpp>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace core {

namespace outlined_detail {

template <class Variant, std::size_t I> void move_alternative(Variant& to, Variant& from) {
    to.template emplace<I>(std::move(*std::get_if<I>(&from)));
}

template <class Variant, std::size_t I> void copy_alternative(Variant& to, const Variant& from) {
    std::variant_alternative_t<I, Variant> copy(*std::get_if<I>(&from));
    to.template emplace<I>(std::move(copy));
}

template <class Variant, std::size_t I> void move_in(Variant& to, void* value) {
    to.template emplace<I>(std::move(*static_cast<std::variant_alternative_t<I, Variant>*>(value)));
}

template <class Variant, std::size_t I> void copy_in(Variant& to, const void* value) {
    std::variant_alternative_t<I, Variant> copy(*static_cast<const std::variant_alternative_t<I, Variant>*>(value));
    to.template emplace<I>(std::move(copy));
}

template <class Variant, std::size_t I> void* address_of(Variant& variant) noexcept {
    return std::get_if<I>(&variant);
}

// Gives `to` the alternative at `index`, copied or moved from `value`.
template <class Variant, class Value> void put(Variant& to, std::size_t index, Value* value) {
    constexpr std::size_t count = std::variant_size_v<Variant>;
    if constexpr (std::is_const_v<Value>) {
        static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Variant&, const void*), count>{&copy_in<Variant, I>...};
        }
        (std::make_index_sequence<count>{});
        table[index](to, value);
    } else {
        static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Variant&, void*), count>{&move_in<Variant, I>...};
        }
        (std::make_index_sequence<count>{});
        table[index](to, value);
    }
}

// Gives `to` the value of `from`: moved when `from` is an rvalue, copied otherwise. A source left valueless
// by a failed emplace (which the program never recovers from) leaves `to` as it was.
template <class Variant, class From> void assign_from(Variant& to, From&& from) {
    constexpr std::size_t count = std::variant_size_v<Variant>;
    if (from.valueless_by_exception())
        return;
    if constexpr (std::is_const_v<std::remove_reference_t<From>>) {
        static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Variant&, const Variant&), count>{&copy_alternative<Variant, I>...};
        }
        (std::make_index_sequence<count>{});
        table[from.index()](to, from);
    } else {
        static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Variant&, Variant&), count>{&move_alternative<Variant, I>...};
        }
        (std::make_index_sequence<count>{});
        table[from.index()](to, from);
    }
}

} // namespace outlined_detail

template <class Variant> Outlined<Variant>::Outlined() = default;

template <class Variant>
Outlined<Variant>::Outlined(outlined_detail::CopyFrom, std::size_t index, const void* value) : Variant() {
    outlined_detail::put<Variant>(*this, index, value);
}

template <class Variant>
Outlined<Variant>::Outlined(outlined_detail::MoveFrom, std::size_t index, void* value) : Variant() {
    outlined_detail::put<Variant>(*this, index, value);
}

template <class Variant> Outlined<Variant>::Outlined(const Outlined& other) : Variant() {
    outlined_detail::assign_from<Variant>(*this, static_cast<const Variant&>(other));
}

template <class Variant> Outlined<Variant>::Outlined(Outlined&& other) noexcept : Variant() {
    outlined_detail::assign_from<Variant>(*this, static_cast<Variant&>(other));
}

template <class Variant> Outlined<Variant>& Outlined<Variant>::operator=(const Outlined& other) {
    if (this != &other)
        outlined_detail::assign_from<Variant>(*this, static_cast<const Variant&>(other));
    return *this;
}

template <class Variant> Outlined<Variant>& Outlined<Variant>::operator=(Outlined&& other) noexcept {
    if (this != &other)
        outlined_detail::assign_from<Variant>(*this, static_cast<Variant&>(other));
    return *this;
}

template <class Variant> Outlined<Variant>::~Outlined() = default;

template <class Variant> void* Outlined<Variant>::held() noexcept {
    constexpr std::size_t count = std::variant_size_v<Variant>;
    static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<void* (*)(Variant&) noexcept, count>{&outlined_detail::address_of<Variant, I>...};
    }
    (std::make_index_sequence<count>{});
    if (this->valueless_by_exception())
        return nullptr;
    return table[this->index()](*this);
}

template <class Variant> const void* Outlined<Variant>::held() const noexcept {
    return const_cast<Outlined*>(this)->held();
}

} // namespace core
