#pragma once

namespace core {

// One callable made of several lambdas, for std::visit over a variant: each alternative picks the lambda
// whose parameter it matches.
template <class... F> struct Overloaded : F... { using F::operator()...; };

} // namespace core
