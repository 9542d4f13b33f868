#pragma once

// A std::variant whose copy, move and destruction are compiled once. With dozens of alternatives, each of
// those expands into thousands of small standard-library functions (every alternative's constructor walks
// the variant's nested unions), and inline they are compiled again in every unit that copies one. A type
// `Outlined<V>` is instantiated explicitly in one source file, which includes outlined_variant_body.hpp
// and says `template class core::Outlined<V>;`; everywhere else its members are only called.

#include <variant>

namespace core {

template <class Variant> class Outlined : public Variant {
  public:
    using Variant::Variant;
    using Variant::operator=;

    Outlined();
    Outlined(const Outlined& other);
    Outlined(Outlined&& other) noexcept;
    Outlined& operator=(const Outlined& other);
    Outlined& operator=(Outlined&& other) noexcept;
    ~Outlined();
};

} // namespace core
