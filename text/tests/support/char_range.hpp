#pragma once

#include <text/position.hpp>

#include <cstddef>

namespace text::test {

// The characters a..b, in either order.
inline CharRange range(std::size_t a, std::size_t b) {
    return CharRange::ordered(CharOffset(a), CharOffset(b));
}

} // namespace text::test
