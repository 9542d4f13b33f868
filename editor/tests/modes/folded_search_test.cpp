// The case-insensitive literal search against a plain restatement of its rule: the text decoded whole,
// every character lowered on its own with ICU, one text character per query character.

#include <editor/modes/search.hpp>

#include <core/utf8.hpp>
#include <text/motion.hpp>

#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace editor::testing {
namespace {

namespace search = modes::search;
using search::Match;

constexpr std::uint32_t kWholeWordOnly = search::kWholeWord;

std::u16string lowered(char32_t c) {
    // A character takes one or two UTF-16 units, and the macro writes them without a bounds check,
    // so c must not exceed 0x10FFFF.
    UChar source[2];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(c));
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(out, 8, source, source_length, "", &status);
    return U_SUCCESS(status) ? std::u16string(out, static_cast<std::size_t>(length)) : std::u16string(source, 1);
}

bool word(char32_t c) {
    return text::word_class_of(c) == text::WordClass::Word;
}

// Tries each start in turn and returns ranges counted in characters, not bytes. After a match it
// goes on behind it, so "aa" in "aAaA" gives 0 to 2 and 2 to 4 but never 1 to 3.
std::vector<Match> reference(std::string_view text, std::string_view query, bool whole_word) {
    const std::u32string t = core::utf8::decode(text), q = core::utf8::decode(query);
    std::vector<Match> out;
    const std::size_t m = q.size();
    if (m == 0)
        return out;
    std::map<char32_t, std::u16string> lowers;
    // Returns a reference into the map. Map entries stay where they are when others are added, so
    // the two results compared below remain valid together.
    auto lower = [&](char32_t c) -> const std::u16string& {
        auto [it, added] = lowers.try_emplace(c);
        if (added)
            it->second = lowered(c);
        return it->second;
    };
    // Written as a sum because t.size() - m would wrap around for a query longer than the text.
    for (std::size_t i = 0; i + m <= t.size();) {
        bool equal = true;
        // The whole lowered strings are compared. İ lowers to i and a combining dot, so it does
        // not equal a plain i.
        for (std::size_t k = 0; k < m && equal; ++k)
            equal = lower(t[i + k]) == lower(q[k]);
        // The ends of the text count as word boundaries, and testing for them first keeps both
        // index accesses in range.
        const bool alone = !whole_word || ((i == 0 || !word(t[i - 1])) && (i + m >= t.size() || !word(t[i + m])));
        if (equal && alone) {
            out.push_back({i, i + m});
            i += m;
        } else {
            // A refused candidate moves on by one only. For "A A" in "xa a a" the start at 1 is
            // refused because of the x, and a jump of three would miss the match at 3.
            ++i;
        }
    }
    return out;
}

TEST(FoldedSearch, MatchesAsEachCharactersOwnLowerCase) {
    // The ranges in want count characters, so in "😀Ab😀ab" the first match is 1 to 3 although the
    // emoji takes four bytes.
    struct Case {
        const char* what;
        std::string text, query;
        std::uint32_t flags;
        std::vector<Match> want;
    } cases[] = {
        {"ASCII in three cases", "Hello hello HELLO", "hello", 0, {{0, 5}, {6, 11}, {12, 17}}},
        {"at the start and the end", "abXab", "AB", 0, {{0, 2}, {3, 5}}},
        {"overlapping candidates do not overlap", "aAaA", "aa", 0, {{0, 2}, {2, 4}}},
        {"one mixed-case candidate", "aAa", "AA", 0, {{0, 2}}},
        {"empty query", "abc", "", 0, {}},
        {"query longer than the text", "abc", "abcd", 0, {}},
        {"ß is not ss", "Straße STRASSE", "straße", 0, {{0, 6}}},
        {"ss is not ß", "Straße STRASSE", "strasse", 0, {{7, 14}}},
        {"capital sharp s lowers to ß", "STRAẞE", "straße", 0, {{0, 6}}},
        {"Greek capital sigma lowers to σ, not ς", "ΣΊΣΥΦΟΣ σίσυφος", "σίσυφοσ", 0, {{0, 7}}},
        {"final sigma only matches itself", "ΣΊΣΥΦΟΣ σίσυφος", "ΣΊΣΥΦΟς", 0, {{8, 15}}},
        {"İ lowers to i and a dot", "İstanbul istanbul ISTANBUL ıstanbul", "istanbul", 0, {{9, 17}, {18, 26}}},
        {"İ only matches İ", "İstanbul istanbul ISTANBUL ıstanbul", "İSTANBUL", 0, {{0, 8}}},
        {"dotless ı only matches itself", "İstanbul istanbul ISTANBUL ıstanbul", "ı", 0, {{27, 28}}},
        {"I lowers to i", "İstanbul istanbul ISTANBUL ıstanbul", "I", 0, {{9, 10}, {18, 19}}},
        {"KELVIN SIGN lowers to k", "5 \u212A 5 k 5 K", "k", 0, {{2, 3}, {6, 7}, {10, 11}}},
        {"KELVIN SIGN in the query", "5 \u212A 5 k 5 K", "\u212A", kWholeWordOnly, {{2, 3}, {6, 7}, {10, 11}}},
        {"KELVIN SIGN inside a word", "ba\u212Aer BAKER", "baker", 0, {{0, 5}, {6, 11}}},
        {"accents fold with their letters", "éTé été_x ÉTÉ", "été", 0, {{0, 3}, {4, 7}, {10, 13}}},
        {"whole words beside non-ASCII", "éTé été_x ÉTÉ", "été", kWholeWordOnly, {{0, 3}, {10, 13}}},
        {"whole words only", "Cat concat CAT_ cat.", "cat", kWholeWordOnly, {{0, 3}, {16, 19}}},
        {"a refused word moves on by one character", "xa a a", "A A", kWholeWordOnly, {{3, 6}}},
        {"a rare letter after a character outside ASCII", "éx ax Ax", "AX", 0, {{3, 5}, {6, 8}}},
        {"four-byte characters count as one", "😀Ab😀ab", "AB", 0, {{1, 3}, {4, 6}}},
        {"broken bytes count as one character each", "a\xFF\x62 A\xFF\x42", "a\xFF\x62", 0, {{0, 3}, {4, 7}}},
        {"a broken sequence counts once", "\xE2\x82 b", "B", 0, {{2, 3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search::find_all(c.text, c.query, c.flags), c.want) << c.what;
        // Running the reference on the same table shows whether a failure lies in the search or in
        // the expected ranges.
        EXPECT_EQ(reference(c.text, c.query, c.flags & kWholeWordOnly), c.want) << c.what << " (the rule itself)";
    }
}

// Random texts of pieces chosen to meet the rule's corners: letters whose lower case is another script's,
// characters lowered to two, four-byte characters, word and non-word characters, long ASCII runs, and, in
// some texts, bytes that are not UTF-8.
TEST(FoldedSearch, AgreesWithTheRuleOnRandomTexts) {
    const std::vector<std::string> pieces = {"a",        "A",   "b",    "B",  "k",  "K", "\u212A", "s", "S",
                                             "ß",        "ẞ",   "i",    "I",  "İ",  "ı", "σ",      "Σ", "ς",
                                             "é",        "É",   "ї",    "Ї",  "😀",  "_", " ",      ".", "abcdefghijk",
                                             "        ", "ABK", "日本", "qx", "ZX", "x"};
    // The fixed seed repeats the same rounds on each run, so a failure can be reproduced.
    std::mt19937 random(50);
    // Gives 0 to n - 1. n must not be 0, where n - 1 would wrap, hence the checks for empty text
    // before the calls.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Flipping bit 0x20 turns 'a' (0x61) into 'A' (0x41) and back. The cast to unsigned char is
    // required, as isalpha is undefined for negative values.
    auto flip_case = [&](std::string s) {
        for (char& c : s)
            if (std::isalpha(static_cast<unsigned char>(c)) && pick(2) == 0)
                c = static_cast<char>(c ^ 0x20);
        return s;
    };
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t length = pick(30);
        for (std::size_t i = 0; i < length; ++i)
            text += pieces[pick(pieces.size())];
        // 0xFF never occurs in UTF-8. The position is a byte offset, so it can also split a longer
        // character and leave both halves broken.
        if (round % 5 == 0 && !text.empty())
            text.insert(pick(text.size()), 1, static_cast<char>(0xFF));
        std::string query;
        if (pick(2) == 0 && !text.empty()) {
            // A piece of the text itself, cut at character boundaries, its ASCII letters' case changed.
            const std::u32string chars = core::utf8::decode(text);
            const std::size_t from = pick(chars.size());
            // Stays within the text: with 10 characters and from at 8, two are left, so count is 1
            // or 2.
            const std::size_t count = 1 + pick(std::min<std::size_t>(6, chars.size() - from));
            query = flip_case(core::utf8::encode(chars.substr(from, count)));
        } else {
            // One to three pieces picked without looking at the text, so many of these queries
            // have no match.
            for (std::size_t i = 0, n = 1 + pick(3); i < n; ++i)
                query += pieces[pick(pieces.size())];
        }
        for (std::uint32_t flags : {0u, kWholeWordOnly}) {
            const auto ours = search::find_all(text, query, flags);
            ASSERT_EQ(ours, reference(text, query, flags & kWholeWordOnly))
                << "text \"" << text << "\", query \"" << query << "\", whole word " << (flags == kWholeWordOnly);
            found += ours.size();
        }
    }
    EXPECT_GT(found, 1000u); // the texts and queries do meet
}

// The search folds ASCII bytes on their own, so a character outside ASCII may lower to a single ASCII
// character only where it looks for one: that is KELVIN SIGN alone.
TEST(FoldedSearch, OnlyKelvinSignLowersToOneAsciiCharacter) {
    std::vector<char32_t> found;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        // Surrogates are halves of UTF-16 pairs, not characters.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::u16string lower = lowered(c);
        // The size check keeps out İ, whose lowered form starts with an ASCII i but has a second
        // unit.
        if (lower.size() == 1 && lower[0] < 0x80)
            found.push_back(c);
    }
    EXPECT_EQ(found, std::vector<char32_t>{0x212A});
}

TEST(FoldedSearch, ALongTextFindsWhatTheRuleFinds) {
    std::string text;
    // Every 97th piece holds characters outside ASCII, which leaves long ASCII stretches between
    // them and shifts byte offsets further and further from character offsets.
    for (int i = 0; i < 20000; ++i)
        text += i % 97 == 0 ? "Ölçek İNT σΣ \u212Aey " : "static int value = (x + 3); /* Int */\n";
    // Some queries must find nothing: σΣ lowers to σσ, so "σς" has no match. The one with a line
    // break spans two pieces, and as a whole word it is refused because "static" goes on after its
    // s.
    for (const char* query : {"int", "INT X", "\u212Aey", "kEY", "öLÇEK", "σς", "σσ", "*/\ns"})
        for (std::uint32_t flags : {0u, kWholeWordOnly})
            EXPECT_EQ(search::find_all(text, query, flags), reference(text, query, flags & kWholeWordOnly)) << query;
}

} // namespace
} // namespace editor::testing
