/*
 * Converts between PETSCII bytes and Unicode, and renders sprites and byte dumps as text. A
 * 256-entry table built at compile time from base_map drives both directions: decoding indexes it
 * by byte, and encoding searches it for the code point.
 */
#include <core/utf8.hpp>
#include <array>
#include <disk/cbm/petscii.hpp>
#include <fmt/format.h>

namespace disk::cbm {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Indexed from code 0xA0; codes 0xE0 to 0xFE use the same entries.
constexpr std::array<char32_t, 32> graphics_a0{0x00A0, 0x258C, 0x2584, 0x2594, 0x2581, 0x258E, 0x2592, 0x2595,
                                               0xFFFD, 0xFFFD, 0x2595, 0x2523, 0x2597, 0x2517, 0x2513, 0x2582,
                                               0x250F, 0x253B, 0x2533, 0x252B, 0x258E, 0x258D, 0x2595, 0x2594,
                                               0x2594, 0x2583, 0x2713, 0x2596, 0x259D, 0x2518, 0x2598, 0x259A};

// The ranges are tested in ascending order, so each test relies on the earlier ones having
// returned. Codes 0xC0 to 0xDF repeat 0x60 to 0x7F through one recursive call: 0xC1 becomes 0x61,
// which gives 'A'.
constexpr char32_t base_map(std::uint8_t code) {
    if (code < 0x20)
        return replacement;
    if (code < 0x40)
        return code;
    if (code == 0x40)
        return U'@';
    if (code <= 0x5A)
        return code + 0x20;
    switch (code) {
    case 0x5B:
        return U'[';
    case 0x5C:
        return 0x00A3;
    case 0x5D:
        return U']';
    case 0x5E:
        return 0x2191;
    case 0x5F:
        return 0x2190;
    case 0x60:
        return 0x2501;
    case 0x7B:
        return 0x254B;
    case 0x7C:
        return replacement;
    case 0x7D:
        return 0x2503;
    case 0x7E:
        return 0x2592;
    case 0x7F:
        return replacement;
    default:
        break;
    }
    if (code >= 0x61 && code <= 0x7A)
        return code - 0x20;
    if (code < 0xA0)
        return replacement;
    if (code < 0xC0)
        return graphics_a0[code - 0xA0];
    if (code < 0xE0)
        return base_map(static_cast<std::uint8_t>(code - 0x60));
    // 0xFF is left out because it shares the character of 0x7E and not the last entry of
    // graphics_a0.
    if (code < 0xFF)
        return graphics_a0[code - 0xE0];
    return 0x2592;
}

constexpr std::array<char32_t, 256> make_table() {
    std::array<char32_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code)
        table[code] = base_map(static_cast<std::uint8_t>(code));
    return table;
}

constexpr std::array<char32_t, 256> petscii_to_char_map = make_table();

// The index has one bit for each quarter of a character cell: 8 upper left, 4 upper right, 2 lower
// left, 1 lower right.
constexpr std::array<char32_t, 16> unicode_block_elements{0x0020, 0x2597, 0x2596, 0x2584, 0x259D, 0x2590,
                                                          0x259E, 0x259F, 0x2598, 0x259A, 0x258C, 0x2599,
                                                          0x2580, 0x259C, 0x259B, 0x2588};

// Decodes one UTF-8 sequence; malformed input yields U+FFFD for one byte.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // Covers a stray continuation byte and a sequence cut off by the end of the text, so the loop
    // below cannot read past it.
    if (length == 0 || at + length > text.size()) {
        ++at;
        return replacement;
    }
    // The shift strips the length bits from the lead byte. For C2 A0 the mask is 0x1F, leaving 2,
    // and the next byte makes it 0xA0.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) {
            // Skips just the lead byte, so that a valid character right after it is still decoded.
            ++at;
            return replacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    at += length;
    return value;
}

} // namespace

char32_t petscii_to_char(std::uint8_t code) {
    return petscii_to_char_map[code];
}

void append_utf8(std::string& out, char32_t cp) {
    core::utf8::append(out, cp);
}

Petscii Petscii::from_bytes(std::span<const std::uint8_t> bytes) {
    Petscii result;
    result.bytes_.assign(bytes.begin(), bytes.end());
    return result;
}

Petscii Petscii::from_str(std::string_view utf8) {
    Petscii result;
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t cp = next_code_point(utf8, at);
        std::uint8_t byte = 0x7F;
        // Several codes can show the same character, and the lowest wins: 'A' is both 0x61 and
        // 0xC1 and is stored as 0x61. A character found nowhere in the table stays 0x7F.
        for (unsigned code = 0; code < 256; ++code) {
            if (petscii_to_char_map[code] == cp) {
                byte = static_cast<std::uint8_t>(code);
                break;
            }
        }
        result.bytes_.push_back(byte);
    }
    return result;
}

std::string Petscii::to_string() const {
    std::string out;
    for (auto byte : bytes_)
        append_utf8(out, petscii_to_char_map[byte]);
    return out;
}

std::string Petscii::quoted() const {
    std::string out = "\"";
    for (auto byte : bytes_) {
        // A quote is the one character that needs escaping, since no code decodes to a backslash.
        if (byte == 0x22)
            out += "\\\"";
        else
            append_utf8(out, petscii_to_char_map[byte]);
    }
    out += '"';
    return out;
}

// Packs 21 rows of 24 pixels, three bytes a row, into 11 lines of 12 characters, each covering two
// by two pixels.
std::string Sprite::to_unicode() const {
    auto pixel_row = [&](int row) -> std::uint32_t {
        // The eleventh line pairs row 20 with a row 21 that does not exist and counts as blank.
        if (row > 20)
            return 0;
        return (std::uint32_t{bytes[row * 3]} << 16) | (std::uint32_t{bytes[row * 3 + 1]} << 8) | bytes[row * 3 + 2];
    };
    std::string out;
    for (int line = 0; line < 11; ++line) {
        std::uint32_t upper = pixel_row(line * 2);
        std::uint32_t lower = pixel_row(line * 2 + 1);
        // The leftmost pixels are in the highest bits, so the pairs run downwards. An upper pair
        // of 3 over a lower pair of 0 gives index 12, the upper half block.
        for (int pair = 11; pair >= 0; --pair) {
            unsigned up = (upper >> (pair * 2)) & 3;
            unsigned down = (lower >> (pair * 2)) & 3;
            append_utf8(out, unicode_block_elements[up * 4 + down]);
        }
        out += '\n';
    }
    return out;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return "0000: ";
    std::string out;
    for (std::size_t start = 0; start < bytes.size(); start += 16) {
        if (start != 0)
            out += '\n';
        std::size_t count = std::min<std::size_t>(16, bytes.size() - start);
        out += fmt::format("{:04x}: ", start);
        for (std::size_t i = 0; i < count; ++i)
            out += fmt::format("{:02x} ", bytes[start + i]);
        // Fills a short last row so that its text column lines up: 10 bytes leave 18 spaces.
        out.append((16 - count) * 3, ' ');
        for (std::size_t i = 0; i < count; ++i) {
            auto byte = bytes[start + i];
            out += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
        }
    }
    return out;
}

} // namespace disk::cbm
