#include <core/utf8.hpp>
#include <core/utf8_edit.hpp>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <vector>

TEST(Utf8, BrokenSequencesBecomeOneReplacementEach) {
    struct Case {
        std::string bytes;
        std::u32string chars;
    };
    const Case cases[] = {
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xFF", U"\uFFFD"},
        {"\xE2\x82", U"\uFFFD"}, // truncated three-byte sequence: one replacement
        {"\xE2\x82x", U"\uFFFDx"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // a surrogate is no character; each byte stands alone
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"}, // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::utf8::decode(c.bytes), c.chars);
        EXPECT_EQ(core::utf8::is_valid(c.bytes), c.chars.find(U'\uFFFD') == std::u32string::npos);
        EXPECT_EQ(core::utf8::to_lossy(c.bytes), core::utf8::encode(c.chars));
    }
    EXPECT_TRUE(core::utf8::is_valid("\xEF\xBF\xBD"));
}

TEST(Utf8, BoundariesAndCounts) {
    const std::string text = "a\u00E9\u65E5";
    EXPECT_EQ(core::utf8::char_count(text), 3u);
    EXPECT_EQ(core::utf8::floor_char_boundary(text, 2), 1u);
    EXPECT_EQ(core::utf8::floor_char_boundary(text, 4), 3u);
    EXPECT_EQ(core::utf8::floor_char_boundary(text, 99), text.size());
}

// One decoder for every caller: a character at a time, with the same verdict as is_valid.
TEST(Utf8, DecodingOneCharacterAtATime) {
    char32_t c = 0;
    EXPECT_EQ(core::utf8::decode_one("\xF0\x9F\x98\x80!", c), 4u);
    EXPECT_EQ(c, U'\U0001F600');
    for (const char* broken : {"\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF", "\xFF", ""}) {
        EXPECT_EQ(core::utf8::decode_one(broken, c), 0u) << broken;
    }
    std::vector<std::size_t> offsets;
    EXPECT_FALSE(core::utf8::for_each_char("a\u00E9\xFFz",
                                           [&](char32_t, std::size_t at, std::size_t) { offsets.push_back(at); }));
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1}));
}

// White space is Unicode's White_Space property; trimming stops at a broken sequence, which is no white
// space (copies of the trim once disagreed on both).
TEST(Utf8, WhiteSpaceAndTrimming) {
    for (char32_t space : {U'\t', U'\n', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028',
                           U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(core::utf8::is_white_space(space)) << static_cast<unsigned>(space);
    }
    for (char32_t other : {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0000'}) {
        EXPECT_FALSE(core::utf8::is_white_space(other)) << static_cast<unsigned>(other);
    }
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {" \u3000name\u00A0\t", "name"}, {"\u2003", ""}, {"", ""}, {"\u00A0x\xFFy\u00A0", "x\xFFy"}, {" \xFF ", "\xFF"},
        {"\xC0\xA0x", "\xC0\xA0x"}, // an overlong space is a broken sequence, not a space
        {"x\xE2\x80", "x\xE2\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::utf8::trim(c.text), c.trimmed) << c.text;
    }
}

// The list of white space is held by hand; ICU, which knows the property, agrees on every code point.
TEST(Utf8, WhiteSpaceAgreesWithIcuOnEveryCodePoint) {
    std::vector<char32_t> disagreements;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (core::utf8::is_white_space(c) != (u_isUWhiteSpace(static_cast<UChar32>(c)) != 0))
            disagreements.push_back(c);
    }
    EXPECT_TRUE(disagreements.empty()) << "first at U+" << std::hex << static_cast<unsigned>(disagreements.front());
}

TEST(Utf8, DroppingTheLastCharacterTakesItsWholeSequence) {
    struct Case {
        std::string text;
        std::string left;
    };
    const Case cases[] = {
        {"", ""},         {"a", ""}, {"ab", "a"}, {"a\xC3\xA9", "a"}, {"\xF0\x9F\x98\x80", ""}, {"x\xE2\x86\x92", "x"},
        {"\x80\x80", ""}, // stray continuation bytes alone: the cut stops at the start
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        core::utf8::drop_last_char(text);
        EXPECT_EQ(text, c.left) << c.text;
    }
}

// Where a text stops being UTF-8 and how: messages name the index and the bytes that fitted, and a head
// read from a file may end inside a character.
TEST(Utf8, FirstBreakSaysWhereAndHow) {
    struct Case {
        std::string bytes;
        std::optional<core::utf8::Break> found;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"a\u00E9\U0001F600\uFFFD", std::nullopt},
        {"ab\xFF", core::utf8::Break{2, 1, false}},
        {"a\xE2\x82", core::utf8::Break{1, 2, true}},
        {"a\xE2\x82x", core::utf8::Break{1, 2, false}},
        {"\xF0\x9F\x98", core::utf8::Break{0, 3, true}},
        {"\xC3", core::utf8::Break{0, 1, true}},
        {"x\xC0\xAF", core::utf8::Break{1, 1, false}},        // overlong: no lead
        {"\xED\xA0\x80", core::utf8::Break{0, 1, false}},     // a surrogate breaks at its second byte
        {"\xF4\x90\x80\x80", core::utf8::Break{0, 1, false}}, // past U+10FFFF
        {"ok\x80\xE2\x82", core::utf8::Break{2, 1, false}},   // the first break, not the last
    };
    for (const auto& c : cases) {
        const auto found = core::utf8::first_break(c.bytes);
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.bytes;
        if (found) {
            EXPECT_EQ(found->at, c.found->at) << c.bytes;
            EXPECT_EQ(found->fitting, c.found->fitting) << c.bytes;
            EXPECT_EQ(found->cut_off, c.found->cut_off) << c.bytes;
        }
        EXPECT_EQ(core::utf8::is_valid(c.bytes), !found) << c.bytes;
    }
}
