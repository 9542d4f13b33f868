/*
 * Tests the search engine against fixed tables and against two outside programs. Matches are
 * half-open ranges of characters, not bytes, so results are compared as offsets or cut back into
 * text. pcre2grep is the reference for regular expressions and python3 for case-insensitive
 * literals; both must be installed and run under a 20-second timeout. Error cases cover a bad
 * pattern, runaway backtracking and a cancelled search.
 */
#include "../support/run_program.hpp"
#include "../support/temp_folder.hpp"

#include <editor/modes/search.hpp>

#include <core/utf8.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace editor::testing {
namespace {

namespace search = modes::search;
using search::Match;

constexpr std::uint32_t kCase = search::kMatchCase, kWord = search::kWholeWord, kRe = search::kRegex;

// The matched texts, cut out of the text by character offsets.
std::vector<std::string> matched_texts(std::string_view text, const std::vector<Match>& matches) {
    std::u32string chars = core::utf8::decode(text);
    std::vector<std::string> out;
    for (const Match& m : matches)
        out.push_back(core::utf8::encode(std::u32string_view(chars).substr(m.start, m.end - m.start)));
    return out;
}

// Whole word rejects the cat in concat and in cat_, since an underscore counts as part of a word.
// In "xa a a" the hit at 1 to 4 fails because of the x; the case-insensitive search still finds 3
// to 6, which overlaps it, and the case-sensitive one does not. Empty matches are not reported: x*
// gives only 0 to 3, and (?=b)|b takes the b itself.
TEST(SearchEngine, LiteralRegexAndWholeWordRules) {
    struct Case {
        std::string text, query;
        std::uint32_t flags;
        std::vector<Match> want;
    } cases[] = {
        {"a.b axb", "a.b", kCase, {{0, 3}}},
        {"a.b axb", "a.b", kCase | kRe, {{0, 3}, {4, 7}}},
        {"cat concat cat_ cat.", "cat", kCase | kWord, {{0, 3}, {16, 19}}},
        {"xa a a", "a a", kCase | kWord, {}},
        {"xa a a", "a a", kWord, {{3, 6}}},
        {"xxx", "x*", kCase | kRe, {{0, 3}}},
        {"abab", "(?=b)|b", kCase | kRe, {{1, 2}, {3, 4}}},
        {"日本語 text", "text", kCase, {{4, 8}}},
        {"😀a😀a", "a", kCase | kRe, {{1, 2}, {3, 4}}},
        {"É", "é", 0, {{0, 1}}},
        {"SS", "ß", 0, {}},
        {"", "a", 0, {}},
        {"abc", "", kCase, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::find_all(c.text, c.query, c.flags), c.want) << c.text << " / " << c.query;
}

TEST(SearchEngine, ReplacementTemplates) {
    struct Case {
        std::string text, query, replacement, want;
    } cases[] = {
        {"abc", "b", "<&>", "<b>"}, {"ab", "(a)(b)", "\\1-\\0", "a-ab"},        {"a", "a", "$5", "$5"},
        {"a", "(a)", "\\12", "a2"}, {"a", "a", "x\\n\\t\\$\\q\\", "x\n\t$q\\"}, {"a", "(a)|(b)", "[\\2]", "[]"},
    };
    // A reference takes one digit, so \12 is group 1 followed by 2. A group that took no part
    // gives nothing, $5 is plain text, \q loses its backslash, and a backslash at the end is kept.
    for (const auto& c : cases) {
        auto found = search::find_all_replacements(c.text, c.query, c.replacement, kCase | kRe);
        ASSERT_TRUE(found.has_value()) << c.query;
        ASSERT_EQ(found->size(), 1u) << c.query;
        EXPECT_EQ(found->front().text, c.want) << c.query << " -> " << c.replacement;
    }
    auto bad = search::find_all_replacements("x", "(", "y", kCase | kRe);
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error(), "invalid pattern");
    EXPECT_EQ(bad.error().find('\n'), std::string::npos);
}

TEST(SearchEngine, RunawayPatternsStopWithAnErrorInsteadOfFreezing) {
    // Each run of 40 a's is followed by b, so $ fails after every one of the 2^39 ways (a+)+ can
    // split the run.
    std::string text(40, 'a');
    text += "b\n";
    std::string big;
    for (int i = 0; i < 200; ++i)
        big += text;
    // Without the engine's match limit the backtracking would go on for hours (this test would run out of time);
    // with it the search ends with the error, whatever the machine's speed.
    auto found = search::find_all_checked(big, "(a+)+$", kCase | kRe);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), search::kTooComplex);
    EXPECT_TRUE(search::find_all(big, "(a+)+$", kCase | kRe).empty());

    // The flag is set before the search starts; without it, a would match 8000 times.
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(search::find_all(big, "a", kCase | kRe, &cancel).empty());
}

TEST(SearchEngine, RegexSpansAgreeWithPcre2grep) {
    const std::string text = "café Été 日本語12 x_y\n\tτέλος 😀 naïve--end\nline three: 42, 7; été\n";
    const char* patterns[] = {"\\w+", "[a-z]+", "\\d+", "é.", "\\bt\\w*", "[^\\s]+", "(?i)été"};
    TempFolder folder;
    std::string file = folder.write("t.txt", text);
    for (const char* pattern : patterns) {
        // (*UCP) makes \w, \d and \b follow Unicode, and -o prints each match on its own line.
        // pcre2grep works line by line, which fits because none of the patterns can match a
        // newline.
        auto result = run_program({"timeout", "20", "pcre2grep", "-o", "-u", std::string("(*UCP)") + pattern, file}, {},
                                  {"LC_ALL=C"});
        // pcre2grep exits with 1 when nothing matches; higher values are failures, including the
        // 124 of timeout.
        ASSERT_LE(result.exit_status, 1) << result.err;
        std::vector<std::string> theirs;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
            theirs.push_back(line);
        EXPECT_EQ(matched_texts(text, search::find_all(text, pattern, kCase | kRe)), theirs) << pattern;
    }
}

TEST(SearchEngine, CaseInsensitiveLiteralsMatchPythonsLowerPerCharacter) {
    // İ lower-cases to two code points in Python, so i does not match it; ß does not equal ss, and
    // Σ matches σ but not ς.
    const std::string text = "İstanbul ISTANBUL istanbul Straße STRASSE straße ÉTÉ été Été ΣΊΣΥΦΟΣ σίσυφος ς";
    const char* queries[] = {"i", "İ", "istanbul", "ß", "ss", "été", "ÉTÉ", "σ", "Σ", "ς", "ΣΟΣ"};
    // The window compare of the engine written again in Python: characters equal when their
    // lower-case forms are, one text character per query character.
    const char* script = R"(import sys
text = sys.argv[1]
def eq(a, b): return a.lower() == b.lower()
for query in sys.argv[2:]:
    out = []; i = 0
    while i + len(query) <= len(text):
        if all(eq(text[i + k], query[k]) for k in range(len(query))):
            out.append(f"{i} {i + len(query)}"); i += len(query)
        else:
            i += 1
    print(",".join(out))
)";
    std::vector<std::string> arguments{"timeout", "20", "python3", "-c", script, text};
    for (const char* query : queries)
        arguments.push_back(query);
    // The UTF-8 locale makes Python decode its arguments into characters, so its offsets compare
    // with ours.
    auto result = run_program(arguments, {}, {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::istringstream lines(result.out);
    for (const char* query : queries) {
        std::string theirs;
        // A query without matches still prints an empty line, which keeps lines and queries in
        // step.
        std::getline(lines, theirs);
        std::string ours;
        for (const Match& m : search::find_all(text, query, 0)) {
            if (!ours.empty())
                ours += ",";
            ours += std::to_string(m.start) + " " + std::to_string(m.end);
        }
        EXPECT_EQ(ours, theirs) << query;
    }
}

TEST(SearchEngine, ByteSpansBecomeCharacterOffsets) {
    const std::pair<std::size_t, std::size_t> want{1, 3};
    // 本 fills bytes 3 to 6 and x 6 to 7, after the one character 日, so the span is characters 1 to
    // 3.
    EXPECT_EQ(search::byte_span_to_chars("日本x", 3, 7), want);
}

} // namespace
} // namespace editor::testing
