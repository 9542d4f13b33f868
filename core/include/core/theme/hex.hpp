#pragma once

#include <core/theme/theme.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace core::theme::hex {

struct HexError {
    enum class Kind { BadDigit, BadLength };
    Kind kind;
    std::string digit;      // BadDigit: the offending character
    std::size_t length = 0; // BadLength: how many digits there were

    // "'z' is not a hex digit" / "expected 3, 6 or 8 hex digits (like #2ee6d6), got 10"
    std::string text() const;
};

// "#rgb", "#rrggbb" or "#rrggbbaa", white space around and any number of leading "#" allowed.
std::expected<Color, HexError> parse(std::string_view text);

} // namespace core::theme::hex
