#include <core/utf8.hpp>

#include <gtest/gtest.h>

TEST(Utf8, BrokenSequencesBecomeOneReplacementEach) {
    struct Case {
        std::string bytes;
        std::u32string chars;
    };
    const Case cases[] = {
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xFF", U"\uFFFD"},
        {"\xE2\x82", U"\uFFFD"},            // truncated three-byte sequence: one replacement
        {"\xE2\x82x", U"\uFFFDx"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // a surrogate is no character; each byte stands alone
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},      // overlong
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
