/*
 * Byte offsets go in and come out, and continuation bytes count as part of the character before
 * them, so in valid UTF-8 no step ends inside a character.
 */
#pragma once

// Cursor steps over UTF-8 text for the text field: characters and words, in bytes.

#include <cstddef>
#include <string_view>

namespace gui::utf8 {

inline bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

inline std::size_t floor_boundary(std::string_view s, std::size_t at) {
    if (at >= s.size())
        return s.size();
    while (at > 0 && is_continuation(s[at]))
        --at;
    return at;
}
inline std::size_t previous(std::string_view s, std::size_t at) {
    if (at == 0)
        return 0;
    return floor_boundary(s, at - 1);
}
inline std::size_t next(std::string_view s, std::size_t at) {
    if (at >= s.size())
        return s.size();
    ++at;
    while (at < s.size() && is_continuation(s[at]))
        ++at;
    return at;
}
inline bool is_word_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as word bytes, which keeps a word scan from stopping within a
    // multi-byte character.
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}
// Skips separators, then the word: in "foo  bar", offset 5 goes to 0.
inline std::size_t previous_word(std::string_view s, std::size_t at) {
    at = floor_boundary(s, at);
    while (at > 0 && !is_word_byte(s[at - 1]))
        --at;
    while (at > 0 && is_word_byte(s[at - 1]))
        --at;
    return floor_boundary(s, at);
}
// Ends behind the next word, not at its start: in "foo bar", offset 3 goes to 7.
inline std::size_t next_word(std::string_view s, std::size_t at) {
    while (at < s.size() && !is_word_byte(s[at]))
        ++at;
    while (at < s.size() && is_word_byte(s[at]))
        ++at;
    return floor_boundary(s, at);
}
inline std::size_t count_characters(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        n += is_continuation(c) ? 0 : 1;
    return n;
}

} // namespace gui::utf8
