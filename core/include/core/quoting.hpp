#pragma once

#include <string>
#include <string_view>

// Backslash escaping of text for the places that show or store it quoted: messages that name things,
// JSON strings, GEOS info strings; and percent-encoding for names that must stand as one file name. One
// escaper; each place picks the style its readers rely on.
namespace core::quoting {

// What stands for a character that has no escape letter of its own and is not shown as it is.
enum class Unprintable {
    Braced,  // \u{1b}
    Json,    // \u001b
    Hex,     // \x1b
    Percent, // %1B, for each byte of the character's UTF-8 when the text is read as UTF-8
};

// Which characters are not shown as they are.
enum class Controls {
    C0,          // below U+0020
    C0AndDelete, // below U+0020 and U+007F
    C0AndC1,     // below U+0020 and U+007F to U+009F
    NonAscii,    // below U+0020 and U+007F upwards
    All,         // every character
};

// What stands for a broken UTF-8 sequence when the text is read as UTF-8.
enum class Broken {
    Replaced, // one U+FFFD for the sequence
    Hex,      // \xNN for each of its bytes
    Kept,     // its bytes as they are
};

struct Style {
    // Pairs of a character and its escape letter: "\"\"\n n" writes a quote as \" and a line feed as \n.
    std::string_view letters;
    Controls controls;
    Unprintable unprintable;
    // Read the text as UTF-8 rather than as bytes.
    bool code_points = false;
    Broken broken = Broken::Replaced;
    // Characters written in the unprintable form although they would be shown as they are.
    std::string_view also_unprintable = {};
    // The digits of \xNN and %NN in upper case.
    bool upper_hex = false;
};

// Names in messages: quotes, backslashes, line breaks, tabs and NUL by letter, \u{…} for other C0 and
// C1 controls, broken UTF-8 as U+FFFD.
inline constexpr Style debug{std::string_view("\"\"\\\\\nn\rr\tt\0000", 12), Controls::C0AndC1, Unprintable::Braced,
                             true};
// The same letters over bytes: bytes from 0x80 up pass unchanged, DEL is \u{7f}.
inline constexpr Style debug_bytes{std::string_view("\"\"\\\\\nn\rr\tt\0000", 12), Controls::C0AndDelete,
                                   Unprintable::Braced, false};
// Paths in messages: as debug, but a byte that is not UTF-8 stays visible as \xNN (upper-case digits).
inline constexpr Style debug_path{.letters = debug.letters,
                                  .controls = Controls::C0AndC1,
                                  .unprintable = Unprintable::Braced,
                                  .code_points = true,
                                  .broken = Broken::Hex,
                                  .upper_hex = true};
// Line breaks, tabs, quotes and backslashes by letter, every other C0 control as \u{…}, over bytes.
inline constexpr Style line_letters{"\"\"\\\\\nn\rr\tt", Controls::C0, Unprintable::Braced};
// Only quotes and backslashes by letter, C0 controls as \u{…}, over bytes.
inline constexpr Style quotes_only{"\"\"\\\\", Controls::C0, Unprintable::Braced};
// As quotes_only, and DEL as \u{7f} too.
inline constexpr Style quotes_only_and_delete{"\"\"\\\\", Controls::C0AndDelete, Unprintable::Braced};
// Graphic ASCII as it is, every other byte (space and backslash too) as \xNN with upper-case digits.
inline constexpr Style graphic_hex{.letters = {},
                                   .controls = Controls::NonAscii,
                                   .unprintable = Unprintable::Hex,
                                   .also_unprintable = " \\",
                                   .upper_hex = true};
// JSON's string escapes (RFC 8259), every other control as \u00XX.
inline constexpr Style json{"\"\"\\\\\bb\ff\nn\rr\tt", Controls::C0, Unprintable::Json, false};
// Printable ASCII as it is, quotes of both kinds and backslashes escaped, every other byte \xNN.
inline constexpr Style ascii{"\\\\''\"\"\tt\rr\nn", Controls::NonAscii, Unprintable::Hex, false};
// Names that stand as one file name on the host: percent signs, slashes, C0 and C1 controls and DEL as
// %XX (C1 controls by their two UTF-8 bytes), broken UTF-8 as it is.
inline constexpr Style percent_name{.letters = {},
                                    .controls = Controls::C0AndC1,
                                    .unprintable = Unprintable::Percent,
                                    .code_points = true,
                                    .broken = Broken::Kept,
                                    .also_unprintable = "%/",
                                    .upper_hex = true};
// Every byte as %XX.
inline constexpr Style percent_all{
    .letters = {}, .controls = Controls::All, .unprintable = Unprintable::Percent, .upper_hex = true};

// Appends the text escaped in the style, without surrounding quotes.
void append_escaped(std::string& out, std::string_view text, const Style& style);

// The text escaped in the style, without surrounding quotes.
std::string escaped(std::string_view text, const Style& style);

// The text escaped in the style between double quotes.
std::string quoted(std::string_view text, const Style& style);

} // namespace core::quoting
