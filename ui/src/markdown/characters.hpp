#pragma once

#include <core/utf8.hpp>

#include <string>
#include <string_view>

// Character-level helpers for the Markdown dialect: text is walked as Unicode scalar values.
namespace ui::markdown::detail {

using core::utf8::decode;
using core::utf8::encode;

// The Unicode White_Space property.
inline bool is_whitespace(char32_t c) {
    return core::utf8::is_white_space(c);
}

std::u32string_view trim_start(std::u32string_view s);
std::u32string_view trim_end(std::u32string_view s);
std::u32string_view trim(std::u32string_view s);

} // namespace ui::markdown::detail
