#include "term/char_width.hpp"

#include <array>
#include <cstdint>
#include <unicode/uchar.h>

namespace term {
namespace {

int width_from_properties(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return 0;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 1;
    const auto u = static_cast<UChar32>(c);
    if (c == 0x200B || (c >= 0x1160 && c <= 0x11FF))
        return 0; // zero-width space, Hangul medial vowels and finals
    const auto category = static_cast<UCharCategory>(u_charType(u));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK)
        return 0;
    if (category == U_FORMAT_CHAR && c != 0x00AD)
        return 0; // the soft hyphen still shows
    const auto east_asian = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
    if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH)
        return 2;
    if (u_hasBinaryProperty(u, UCHAR_EMOJI_PRESENTATION))
        return 2;
    return 1;
}

// The Basic Multilingual Plane is looked up in a table built once; the rest is rare enough to ask ICU.
const std::array<std::uint8_t, 0x10000>& bmp_widths() {
    static const auto table = [] {
        std::array<std::uint8_t, 0x10000> t{};
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = static_cast<std::uint8_t>(width_from_properties(c));
        return t;
    }();
    return table;
}

} // namespace

int char_width(char32_t c) {
    if (c >= 0x20 && c < 0x7F)
        return 1;
    if (c < 0x10000)
        return bmp_widths()[c];
    return width_from_properties(c);
}

} // namespace term
