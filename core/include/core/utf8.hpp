#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text as Unicode scalar values. Every broken sequence stands for one U+FFFD, covering its longest
// valid beginning, the way lossy conversions elsewhere in the system count them.
namespace core::utf8 {

std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t c);
// The text with every broken sequence replaced by U+FFFD.
std::string to_lossy(std::string_view bytes);
bool is_valid(std::string_view bytes);
// Number of scalar values, counting lead bytes only (for text already known to be valid).
std::size_t char_count(std::string_view text);
// A byte offset moved down to the nearest character boundary; at or past the end, the length.
std::size_t floor_char_boundary(std::string_view text, std::size_t offset);

} // namespace core::utf8
