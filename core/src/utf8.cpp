/*
 * Decodes, encodes, checks and trims UTF-8 on top of one strict sequence reader. The reader
 * reports how many bytes to step over even when they are broken, so its callers can replace the
 * damage, report its place or stop there. Counting characters and finding boundaries skip the
 * reader and look only at continuation bytes, those of the form 10xxxxxx.
 */
#include <core/utf8.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

namespace core::utf8 {

namespace {

struct Sequence {
    std::size_t length;
    char32_t value;       // U+FFFD for a broken sequence
    // Tells damage from a real U+FFFD in the text, since both carry the same value.
    bool broken = false;  // no valid sequence starts here (a U+FFFD written out is a valid one)
    bool cut_off = false; // broken by the end of the bytes, every byte before it fitting
};

// The text must not be empty, as the first byte is read unchecked. The length is at least 1, which
// lets the loops below advance past broken bytes.
Sequence next_sequence(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {1, lead};
    std::size_t need = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t value = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        // The narrower second-byte ranges shut out overlong forms (E0, F0), surrogates (ED) and
        // values above U+10FFFF (F4).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, 0xFFFD, true};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const std::uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        // Running out of bytes is kept apart from a wrong byte: E2 82 at the end is cut off, while
        // E2 82 41 is only broken. Both have length 2.
        if (i >= text.size())
            return {i, 0xFFFD, true, true};
        if (byte(i) < lo || byte(i) > hi)
            return {i, 0xFFFD, true};
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return {need + 1, value};
}

} // namespace

std::u32string decode(std::string_view text) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is always enough room.
    out.reserve(text.size());
    while (!text.empty()) {
        const Sequence next = next_sequence(text);
        out.push_back(next.value);
        text.remove_prefix(next.length);
    }
    return out;
}

// The first byte holds the length mark and the top bits, the rest six bits each: U+00E9 becomes C3
// A9.
void append(std::string& out, char32_t c) {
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

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        append(out, c);
    return out;
}

std::string to_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Sequence next = next_sequence(bytes);
        // Tests the flag and not the value, so one broken run yields one U+FFFD whatever its
        // length.
        if (next.broken)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(0, next.length));
        bytes.remove_prefix(next.length);
    }
    return out;
}

bool is_valid(std::string_view bytes) {
    return !first_break(bytes);
}

// For "a" followed by E2 82 at the end, the break is at offset 1 with length 2 and is marked as
// cut off.
std::optional<Break> first_break(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Sequence next = next_sequence(bytes.substr(at));
        if (next.broken)
            return Break{at, next.length, next.cut_off};
        at += next.length;
    }
    return std::nullopt;
}

// Returns the bytes taken, or 0 for empty or broken input, in which case out keeps its old value.
std::size_t decode_one(std::string_view bytes, char32_t& out) {
    if (bytes.empty()) {
        return 0;
    }
    const Sequence next = next_sequence(bytes);
    if (next.broken) {
        return 0;
    }
    out = next.value;
    return next.length;
}

// Unicode's White_Space property, whole: a fixed list, held here so that the programs that only trim text
// (the disk tools among them) do not load ICU and its data at start. The test checks it against ICU.
bool is_white_space(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr std::array<Range, 10> white_space{{{0x0009, 0x000D},
                                                        {0x0020, 0x0020},
                                                        {0x0085, 0x0085},
                                                        {0x00A0, 0x00A0},
                                                        {0x1680, 0x1680},
                                                        {0x2000, 0x200A},
                                                        {0x2028, 0x2029},
                                                        {0x202F, 0x202F},
                                                        {0x205F, 0x205F},
                                                        {0x3000, 0x3000}}};
    return std::ranges::any_of(white_space, [c](const Range& range) { return c >= range.first && c <= range.last; });
}

// Returns a view into the same bytes, so it lives no longer than they do. Broken bytes count as
// text and stop the trimming at either end.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    char32_t c = 0;
    while (begin < text.size()) {
        const std::size_t length = decode_one(text.substr(begin), c);
        // The length is tested first, because after a failed decode c still holds the previous
        // character.
        if (length == 0 || !is_white_space(c)) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The last character starts at most three continuation bytes back.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        // The character must fill the whole span. For "a" and C2 A0, start steps back to C2, both
        // bytes decode as U+00A0 and end drops to 1; a stray continuation byte after a character
        // fails the length test.
        if (decode_one(text.substr(start, end - start), c) != end - start || !is_white_space(c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Counts the bytes that are not continuation bytes, which in valid text is one for each code
// point.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// Moves an offset inside a character back to its start: in 61 C3 A9, offset 2 becomes 1. Offsets
// past the end become the size.
std::size_t floor_char_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return text.size();
    while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

} // namespace core::utf8
