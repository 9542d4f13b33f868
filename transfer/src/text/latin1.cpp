/*
 * Converts Latin-1 to UTF-8, copying ASCII bytes and writing the others as two bytes.
 */
#include "text/latin1.hpp"

namespace transfer::text {

std::string latin1_to_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            // For é, 0xE9, this gives 0xC3 and then 0xA9.
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

} // namespace transfer::text
