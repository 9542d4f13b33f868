/*
 * Joins a token list into one string: describe walks the tokens in the order given, labels each
 * from a fixed table and converts its slice of the line from UTF-32 to UTF-8.
 */
#pragma once

// Renders tokens as "Kind:text" words so that expectations read like the line they describe.

#include "text/context/token.hpp"

#include <string>
#include <vector>

namespace text::testing_support {

inline const char* kind_name(context::TokenKind kind) {
    // Indexed by the enumerator's numeric value, so order and count must follow TokenKind.
    static const char* names[] = {"Comment",   "String",   "Number",   "Mnemonic", "IllegalMnemonic",
                                  "Directive", "Label",    "Keyword",  "Function", "Type",
                                  "Variable",  "Constant", "Property", "Escape"};
    return names[static_cast<int>(kind)];
}

inline std::string utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        // The value picks a length of one to four bytes: U+00E9 is below 0x800 and becomes C3 A9.
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

inline std::string describe(std::u32string_view line, const std::vector<context::Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty())
            out += ' ';
        out += kind_name(t.kind);
        out += ':';
        // Offsets count UTF-32 units and the end is exclusive: 4 to 8 takes four characters. A
        // start beyond the line makes substr throw.
        out += utf8(line.substr(t.start.value, t.end.value - t.start.value));
    }
    return out;
}

} // namespace text::testing_support
