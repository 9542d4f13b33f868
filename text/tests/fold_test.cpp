/*
 * Checks the fold scan on short literal texts, from the measuring of single lines up to whole
 * lists of regions. The helper wraps a text in a TextBuffer and scans it, with tabs 4 wide unless
 * told otherwise. Expected regions read as header, first line, last line and depth, with lines
 * counted from zero and the last one included.
 */
#include <text/fold.hpp>
#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

namespace text::fold {
namespace {

std::vector<FoldRegion> of(std::string_view text, std::size_t tab = 4) {
    return regions(TextBuffer(text), tab);
}

TEST(Fold, IndentWidths) {
    EXPECT_EQ(indent_width("\tx", 4), 4u);
    EXPECT_EQ(indent_width("  \tx", 4), 4u);
    // The space reaches column 1, the tab moves on to the stop at 8, and the last space makes 9.
    EXPECT_EQ(indent_width(" \t x", 8), 9u);
    EXPECT_EQ(indent_width("   ", 4), std::nullopt);
    EXPECT_EQ(indent_width("", 4), std::nullopt);
    EXPECT_EQ(indent_width("x", 0), 0u);
    EXPECT_EQ(indent_width("\t\tx", 0), 2u);
    EXPECT_EQ(indent_width("\xC2\xA0x", 4), 0u) << "a no-break space counts nothing";
}

TEST(Fold, ClosingDelimiterLines) {
    for (std::string_view yes : {"}", "  );", "],", " } ", "\t};\t", "\xC2\xA0]\xC2\xA0"})
        EXPECT_TRUE(is_closing_delimiter_line(yes)) << yes;
    for (std::string_view no : {"} else {", "", ";", "})", "x", "} ;", "};;", "   ", "x}", "{"})
        EXPECT_FALSE(is_closing_delimiter_line(no)) << no;
}

TEST(Fold, WorkedExampleWithElse) {
    // Text after its bracket keeps the else line out of the first region, and it heads the second.
    EXPECT_EQ(of("if (x) {\n    a;\n} else {\n    b;\n}"), (std::vector<FoldRegion>{{0, 1, 1, 0}, {2, 3, 4, 0}}));
}

TEST(Fold, BlankLinesBeforeADedentBelongToTheFold) {
    EXPECT_EQ(of("def f():\n    x\n\ny"), (std::vector<FoldRegion>{{0, 1, 2, 0}}));
}

TEST(Fold, FirstLineIsAHeaderWhateverItsIndent) {
    EXPECT_EQ(of("    a\n        b"), (std::vector<FoldRegion>{{0, 1, 1, 0}}));
}

TEST(Fold, OpenRegionsEndAtTheLastLine) {
    EXPECT_EQ(of("a\n  b\n    c\n\n"), (std::vector<FoldRegion>{{0, 1, 4, 0}, {1, 2, 4, 1}}));
}

TEST(Fold, ClosingParenthesisBelongsToItsCall) {
    EXPECT_EQ(of("call(\n    arg\n);"), (std::vector<FoldRegion>{{0, 1, 2, 0}}));
}

TEST(Fold, NestedBracesAndHeaderLookup) {
    auto found = of("a {\n  b {\n    c\n  }\n}\nd");
    EXPECT_EQ(found, (std::vector<FoldRegion>{{0, 1, 4, 0}, {1, 2, 3, 1}}));
    EXPECT_EQ(region_with_header(found, 1), (FoldRegion{1, 2, 3, 1}));
    EXPECT_EQ(region_with_header(found, 2), std::nullopt);
}

} // namespace
} // namespace text::fold
