/*
 * Pins the exact escaped bytes that the quoting styles produce, from debug text and JSON to
 * percent-encoded names. A table runs inputs through one appending function and names the failing
 * row; a second test covers the variant that adds the surrounding quotes.
 */
#include <core/quoting.hpp>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
namespace quoting = core::quoting;

// The text is a std::string so that it can hold NUL bytes; literals containing one need the s
// suffix, as a plain literal would be cut off at the first NUL.
struct Case {
    const char* name;
    const quoting::Style* style;
    std::string text;
    std::string escaped;
};

// Each style's output is read back by something (a message, a JSON reader, the GEOS listing): its bytes
// must stay as they are.
TEST(Quoting, EachStyleEscapesAsItsReadersExpect) {
    const Case cases[] = {
        {"debug letters", &quoting::debug, "a\"b\\c\nd\re\tf\0g"s, R"(a\"b\\c\nd\re\tf\0g)"},
        {"debug C0 and C1", &quoting::debug, "\x1b\x7f\xc2\x85\xc2\xa0", "\\u{1b}\\u{7f}\\u{85}\u00a0"},
        {"debug broken UTF-8", &quoting::debug, "x\xff", "x\uFFFD"},
        {"debug keeps other characters", &quoting::debug, "é→😀", "é→😀"},
        {"bytes letters", &quoting::debug_bytes, "\"\\\n\r\t\0"s, R"(\"\\\n\r\t\0)"},
        {"bytes pass high bytes", &quoting::debug_bytes, "\xff\xc2\x85", "\xff\xc2\x85"},
        {"bytes controls", &quoting::debug_bytes, "\x01\x7f", "\\u{1}\\u{7f}"},
        {"json letters", &quoting::json, "\"\\\b\f\n\r\t", R"(\"\\\b\f\n\r\t)"},
        {"json controls", &quoting::json, "\0\x1f\x7f"s, "\\u0000\\u001f\x7f"},
        {"json keeps UTF-8 and slashes", &quoting::json, "a/é", "a/é"},
        {"ascii letters", &quoting::ascii, "\\'\"\t\r\n", R"(\\\'\"\t\r\n)"},
        {"ascii hex", &quoting::ascii, "A\x7f\x80\xff\x01~", "A\\x7f\\x80\\xff\\x01~"},
        {"path letters and controls", &quoting::debug_path, "a\0b\t\n\r\x1b\"\\\x7f\xc2\x85é"s,
         R"(a\0b\t\n\r\u{1b}\"\\\u{7f}\u{85}é)"},
        {"path bytes that are not UTF-8", &quoting::debug_path,
         "\x80\xff\xe2\x82"
         "A\xc0\xaf😀",
         R"(\x80\xFF\xE2\x82A\xC0\xAF)"
         "😀"},
        {"line letters", &quoting::line_letters, "\t\n\r\"\\\0\x1b\x7f\xff*"s,
         R"(\t\n\r\"\\\u{0}\u{1b})"
         "\x7f\xff*"},
        {"quotes only", &quoting::quotes_only, "\"\\\t\n\0\x7f\xc2\x85'"s,
         R"(\"\\\u{9}\u{a}\u{0})"
         "\x7f\xc2\x85'"},
        {"quotes only and delete", &quoting::quotes_only_and_delete, "\"\\\t\0\x7f\xc2\x85'"s,
         R"(\"\\\u{9}\u{0}\u{7f})"
         "\xc2\x85'"},
        {"graphic hex", &quoting::graphic_hex, "A \\\"'~\0\x1b\x7f\x80\xff%/"s,
         R"(A\x20\x5C"'~\x00\x1B\x7F\x80\xFF%/)"},
        {"percent name", &quoting::percent_name, "a%b/c\x01\x7f\xc2\x85\xc2\xa0é"s, "a%25b%2Fc%01%7F%C2%85\u00a0é"},
        {"percent name keeps broken UTF-8", &quoting::percent_name, "\xff\xc2\xe0\xc2\x9f\xf0\x90\x80",
         "\xff\xc2\xe0%C2%9F\xf0\x90\x80"},
        {"percent all", &quoting::percent_all, "A.\xff\0"s, "%41%2E%FF%00"},
        {"empty", &quoting::json, "", ""},
    };
    for (const auto& c : cases) {
        // Starting with a character already in the string shows that escaping appends to it and
        // neither clears nor rewrites what was there.
        std::string out = "<";
        quoting::append_escaped(out, c.text, *c.style);
        EXPECT_EQ(out, "<" + c.escaped) << c.name;
    }
}

TEST(Quoting, QuotedWrapsInDoubleQuotes) {
    EXPECT_EQ(quoting::quoted("say \"hi\"", quoting::debug), R"("say \"hi\"")");
    // Empty text still gets its pair of quotes.
    EXPECT_EQ(quoting::quoted("", quoting::json), R"("")");
}

} // namespace
