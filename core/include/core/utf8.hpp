#pragma once

#include <cstddef>
#include <optional>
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
// Where valid UTF-8 first breaks: the `at` bytes before it are valid, and the `fitting` bytes from there
// (at least one) begin a sequence that does not go on; `cut_off` when the bytes end inside a sequence
// that fitted so far.
struct Break {
    std::size_t at = 0;
    std::size_t fitting = 0;
    bool cut_off = false;
};
// The first broken sequence of `bytes`; none when they are all valid.
std::optional<Break> first_break(std::string_view bytes);
// The length of the valid sequence at the start of `bytes`, its scalar value in `out`; 0 when the
// bytes there are broken or there are none.
std::size_t decode_one(std::string_view bytes, char32_t& out);
// Calls visit(scalar value, byte offset, byte length) for each character; false at the first broken
// sequence (the characters before it were visited).
template <class Visit> bool for_each_char(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = decode_one(text.substr(at), c);
        if (length == 0) {
            return false;
        }
        visit(c, at, length);
        at += length;
    }
    return true;
}
// Unicode's White_Space property, as ICU has it.
bool is_white_space(char32_t c);
// The text without white space at either end; a broken sequence is not white space and stops the trim.
std::string_view trim(std::string_view text);
// Number of scalar values, counting lead bytes only (for text already known to be valid).
std::size_t char_count(std::string_view text);
// A byte offset moved down to the nearest character boundary; at or past the end, the length.
std::size_t floor_char_boundary(std::string_view text, std::size_t offset);

} // namespace core::utf8
