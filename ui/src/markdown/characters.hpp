#pragma once

#include <core/utf8.hpp>

#include <string>
#include <string_view>

// Character-level helpers for the Markdown dialect: text is walked as Unicode scalar values.
namespace ui::markdown::detail {

using core::utf8::decode;
using core::utf8::encode;

// The Unicode White_Space property.
constexpr bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u32string_view trim_start(std::u32string_view s);
std::u32string_view trim_end(std::u32string_view s);
std::u32string_view trim(std::u32string_view s);

} // namespace ui::markdown::detail
