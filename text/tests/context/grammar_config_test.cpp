/*
 * Checks how a language name leads to its grammar configuration, its highlight query and the token
 * kinds of its captures. Names that are not known are refused with an error. Repeated lookups of a
 * name, also from two threads, must hand out the same shared object.
 */
#include "text/context/grammar_config.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace text::context {
namespace {

class EveryGrammar : public testing::TestWithParam<const char*> {};

TEST_P(EveryGrammar, QueryCompilesAgainstItsGrammar) {
    auto config = grammar_config(GetParam());
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ((*config)->language(), GetParam());
    // Cached: a second lookup answers the same configuration.
    EXPECT_EQ(grammar_config(GetParam())->get(), config->get());
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryGrammar,
                         testing::Values("c", "css", "javascript", "php", "html", "perl", "python", "json", "yaml",
                                         "zsh", "bash", "rust"));

TEST(GrammarConfig, UnknownLanguageIsRefusedWithItsQuotedName) {
    auto config = grammar_config("cobol");
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error(), "unknown grammar language \"cobol\"");
    // Names are case sensitive: "c" is known, "C" is not.
    EXPECT_FALSE(grammar_config("C").has_value());
}

TEST(GrammarConfig, PublishedQueriesHaveThePinnedLengths) {
    // A query whose size changes must have its length updated here; the rust length is the sum of
    // two parts, 3609 in all.
    const std::pair<const char*, std::size_t> expected[] = {
        {"css", 1177}, {"javascript", 2739}, {"php", 3207}, {"html", 197}, {"perl", 4096},     {"python", 1957},
        {"json", 172}, {"yaml", 962},        {"zsh", 607},  {"bash", 577}, {"rust", 3527 + 82}};
    for (auto [language, length] : expected)
        EXPECT_EQ(highlight_query(language)->size(), length) << language;
}

TEST(GrammarConfig, TwoThreadsShareOneStoredConfiguration) {
    std::shared_ptr<const GrammarConfig> a, b;
    // Each thread writes its own pointer, and both are joined before the comparison, so no lock is
    // needed.
    std::thread first([&] { a = *grammar_config("yaml"); });
    std::thread second([&] { b = *grammar_config("yaml"); });
    first.join();
    second.join();
    EXPECT_EQ(a.get(), b.get());
}

TEST(CaptureScope, OwnRowsComeBeforeCommonRows) {
    // The same capture can differ by language: "conditional" is a Keyword in perl and nothing in
    // c. An unknown language gets nothing even for "keyword".
    EXPECT_EQ(tables::scope("perl", "conditional"), TokenKind::Keyword);
    EXPECT_EQ(tables::scope("c", "conditional"), std::nullopt);
    EXPECT_EQ(tables::scope("bash", "property"), TokenKind::Variable);
    EXPECT_EQ(tables::scope("css", "property"), TokenKind::Property);
    EXPECT_EQ(tables::scope("json", "string.special.key"), TokenKind::Property);
    EXPECT_EQ(tables::scope("rust", "operator"), std::nullopt);
    EXPECT_EQ(tables::scope("cobol", "keyword"), std::nullopt);
    EXPECT_EQ(tables::scope("fish", "string.escape"), TokenKind::Escape);
}

} // namespace
} // namespace text::context
