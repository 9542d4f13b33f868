/*
 * Converts between UTF-8 and UTF-32, so that text can be handled one code point at a time, and
 * trims whitespace from the decoded form. Decoding does not fail: malformed bytes become U+FFFD.
 * The trim functions return views into their argument, which must outlive them.
 */
#include "markdown/characters.hpp"

#include <cstdint>

namespace core::markdown::detail {

std::u32string decode(std::string_view utf8) {
    std::u32string out;
    // Each byte yields at most one code point, so this is enough room.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<std::uint8_t>(utf8[i]);
        // Counts the continuation bytes that should follow; 4 marks a byte that cannot start a
        // sequence.
        std::size_t need = b < 0x80             ? 0
                           : (b & 0xE0) == 0xC0 ? 1
                           : (b & 0xF0) == 0xE0 ? 2
                           : (b & 0xF8) == 0xF0 ? 3
                                                : 4;
        // Also catches a sequence cut off by the end of the text, before its missing bytes are
        // read.
        if (need == 4 || i + need >= utf8.size() + (need == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves the lead byte's payload mask: 0x1F, 0x0F or 0x07. For C3 A9, c starts
        // as 3 and ends as 0xE9.
        char32_t c = need == 0 ? b : (b & (0x3F >> need));
        bool ok = true;
        for (std::size_t k = 1; k <= need; ++k) {
            auto cont = static_cast<std::uint8_t>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // Only the lead byte is skipped, so E2 28 A1 gives U+FFFD, an opening parenthesis and
        // another U+FFFD.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += need + 1;
    }
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u32string_view trim_start(std::u32string_view s) {
    while (!s.empty() && is_whitespace(s.front()))
        s.remove_prefix(1);
    return s;
}

std::u32string_view trim_end(std::u32string_view s) {
    while (!s.empty() && is_whitespace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u32string_view trim(std::u32string_view s) { return trim_end(trim_start(s)); }

} // namespace core::markdown::detail
