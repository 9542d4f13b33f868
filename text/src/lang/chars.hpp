#pragma once

// Character classes shared by the line tokenizers: letters, digits and words are ASCII; white space also
// takes the Unicode spaces.

#include <core/utf8.hpp>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace text::lang::chars {

inline bool is_letter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
inline bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
inline bool is_hex_digit(char32_t c) {
    return is_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
inline bool is_word_start(char32_t c) {
    return is_letter(c) || c == U'_';
}
inline bool is_word_char(char32_t c) {
    return is_word_start(c) || is_digit(c);
}

inline bool is_space(char32_t c) {
    return core::utf8::is_white_space(c);
}

inline char32_t to_lower(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}
inline char32_t to_upper(char32_t c) {
    return (c >= U'a' && c <= U'z') ? c - 32 : c;
}

// A lower-case ASCII copy of a word; characters outside ASCII become a byte that matches no list entry.
inline std::string lower_ascii(std::u32string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char32_t c : word)
        out.push_back(c < 0x80 ? static_cast<char>(to_lower(c)) : '\x7f');
    return out;
}

inline std::string lower_ascii(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

inline std::string upper_ascii(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

inline bool contains(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

inline std::size_t word_end(std::u32string_view line, std::size_t i) {
    while (i < line.size() && is_word_char(line[i]))
        ++i;
    return i;
}

} // namespace text::lang::chars
