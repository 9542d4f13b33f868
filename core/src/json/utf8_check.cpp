/*
 * Checks a byte string in one pass: the lead byte fixes the length and the first payload bits,
 * continuation bytes add six bits each, and the finished code point is tested against its range.
 */
#include "json/utf8_check.hpp"

#include <cstdint>

namespace core::json::detail {

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (n - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            auto c = static_cast<std::uint8_t>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            // For E2 82 AC, cp runs 0x02, 0x82, 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Lead bytes alone cannot decide this: E0 80 80 decodes to 0, and F4 90 80 80 to 0x110000.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace core::json::detail
