/*
 * Checks the markdown parser at three levels: whole texts into blocks, one run of text into inline
 * pieces, and the helpers that classify or split a single line. Most of the work is done by tables
 * of source and expected value compared for equality, so they also fix line numbers, list depth
 * and the text left over around markers. The last test feeds one very long line to both parsers.
 */
#include <ui/markdown/markdown.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace ui::markdown;
using block::CodeBlock;
using block::Heading;
using block::List;
using block::Paragraph;
using block::Quote;
using block::Rule;
using block::Table;
using inl::Code;
using inl::Emphasis;
using inl::Link;
using inl::Strong;
using inl::Text;

namespace {

// Wraps a string as a single plain run, the shape the expected blocks use for unstyled text.
std::vector<Inline> text(std::string s) {
    return {Text{std::move(s)}};
}

struct BlockCase {
    const char* name;
    std::string source;
    std::vector<Block> blocks;
};

struct InlineCase {
    std::string source;
    std::vector<Inline> runs;
};

} // namespace

// A heading needs one to six hashes and then a space; a tab, nothing or a seventh hash leaves a
// paragraph. The numbers after its text are the line, counted from 1 with blank lines included,
// and the level: "### five" on the fifth line gives 5 and 3.
TEST(Markdown, Blocks) {
    // List depth is nesting, not indent: indents 0, 4 and 2 give 0, 1 and 1, because 2 is still
    // deeper than the first item. A blank line, or another marker kind at the same indent, starts
    // a new list. Table rows keep the cells they have: |1| gives one under two headings, and
    // 1|2|3|| gives four, the last empty. A row must hold a bar, or the table ends.
    const BlockCase cases[] = {
        {"empty", "", {}},
        {"blank lines only", "\n  \n\t\n", {}},
        {"heading", "# Title", {Heading{text("Title"), 1, 1}}},
        {"no space after hashes", "#Title", {Paragraph{text("#Title")}}},
        {"tab after hash", "#\tTitle", {Paragraph{text("#\tTitle")}}},
        {"lone hash", "#", {Paragraph{text("#")}}},
        {"seven hashes", "####### x", {Paragraph{text("####### x")}}},
        {"closing hashes stay", "## A ##", {Heading{text("A ##"), 1, 2}}},
        {"heading line number",
         "a\n\nb\n\n### five",
         {Paragraph{text("a")}, Paragraph{text("b")}, Heading{text("five"), 5, 3}}},
        {"unclosed fence", "```\nx\n  y", {CodeBlock{{"x", "  y"}}}},
        {"fence with a word, indented closer",
         "```c\n  int x;\n   ```\nafter",
         {CodeBlock{{"  int x;"}}, Paragraph{text("after")}}},
        {"empty code block", "```\n```", {CodeBlock{{}}}},
        {"rules", "---\n***\n___\n-----", {Rule{}, Rule{}, Rule{}, Rule{}}},
        {"two dashes", "--", {Paragraph{text("--")}}},
        {"spaced dashes are an item", "- - -", {List{{ListItem{text("- -"), 0, false}}}}},
        {"table", "a | b\n---|:--:\n1 | 2\n3", {Table{{"a", "b"}, {{"1", "2"}}}, Paragraph{text("3")}}},
        {"delimiter needs a dash", "a | b\n|:|", {Paragraph{text("a | b |:|")}}},
        {"one-column table", "| a |\n|---|", {Table{{"a"}, {}}}},
        {"a line without a bar ends the table",
         "a|b\n-|-\n1\n1|2|3|",
         {Table{{"a", "b"}, {}}, Paragraph{text("1 1|2|3|")}}},
        {"ragged rows", "a|b\n-|-\n|1|\n1|2|3||\n> x|", {Table{{"a", "b"}, {{"1"}, {"1", "2", "3", ""}, {"> x"}}}}},
        {"quote lines", "> a\n>b\n>   c", {Quote{{text("a"), text("b"), text("  c")}}}},
        {"nested quote marker is content", ">> x\n>", {Quote{{text("> x"), {}}}}},
        {"ordered and bullet markers",
         "1) x\n10. y\n+ z",
         {List{{ListItem{text("x"), 0, true}, ListItem{text("y"), 0, true}}}, List{{ListItem{text("z"), 0, false}}}}},
        {"continuation line", "- a\n  more", {List{{ListItem{text("a more"), 0, false}}}}},
        {"unindented line ends the list",
         "- a\nmore",
         {List{{ListItem{text("a"), 0, false}}}, Paragraph{text("more")}}},
        {"blank line ends the list",
         "- a\n\n- b",
         {List{{ListItem{text("a"), 0, false}}}, List{{ListItem{text("b"), 0, false}}}}},
        {"kind change at the same indent",
         "1. a\n- b",
         {List{{ListItem{text("a"), 0, true}}}, List{{ListItem{text("b"), 0, false}}}}},
        {"nested other kind", "1. a\n  - b", {List{{ListItem{text("a"), 0, true}, ListItem{text("b"), 1, false}}}}},
        {"tab indent", "- a\n\t- b", {List{{ListItem{text("a"), 0, false}, ListItem{text("b"), 1, false}}}}},
        {"indents 0 4 2",
         "- a\n    - b\n  - c",
         {List{{ListItem{text("a"), 0, false}, ListItem{text("b"), 1, false}, ListItem{text("c"), 1, false}}}}},
        {"marker needs its space", "-x\n1.x\n-", {Paragraph{text("-x 1.x -")}}},
        {"text after marker keeps leading space", "-  x", {List{{ListItem{text(" x"), 0, false}}}}},
        {"indented quote and rule continue an item",
         "- a\n  > x\n  ---",
         {List{{ListItem{text("a > x ---"), 0, false}}}}},
        {"paragraph joins trimmed lines", "  one  \n two\n---", {Paragraph{text("one two")}, Rule{}}},
        {"paragraph stops at a table start", "p\na|b\n-|-", {Paragraph{text("p")}, Table{{"a", "b"}, {}}}},
        {"crlf", "# T\r\n\r\n- a\r\n", {Heading{text("T"), 1, 1}, List{{ListItem{text("a"), 0, false}}}}},
        {"unicode whitespace trims", "\u3000x\u00A0", {Paragraph{text("x")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.source), c.blocks) << c.name;
}

TEST(Markdown, Inlines) {
    // The first closer found ends a run, and its content is kept as a plain string: **bold *x***
    // gives a strong "bold *x" and one star left over. Openers without a closer stay as text.
    // Underscores work inside words, and a backslash does not escape.
    const InlineCase cases[] = {
        {"**", {Text{"**"}}},
        {"****", {Strong{""}}},
        {"``", {Code{""}}},
        {"*a", {Text{"*a"}}},
        {"a*b*c", {Text{"a"}, Emphasis{"b"}, Text{"c"}}},
        {"**bold *x***", {Strong{"bold *x"}, Text{"*"}}},
        {"snake_case_name", {Text{"snake"}, Emphasis{"case"}, Text{"name"}}},
        {"[x](y", {Text{"[x](y"}}},
        {"[x] (y)", {Text{"[x] (y)"}}},
        {"[](u)", {Link{"", "u"}}},
        {"![logo](a.png)", {Text{"!"}, Link{"logo", "a.png"}}},
        {"a `b*c` d", {Text{"a "}, Code{"b*c"}, Text{" d"}}},
        {"\\*not escaped*", {Text{"\\"}, Emphasis{"not escaped"}}},
        {"__", {Text{"__"}}},
        {"~~x~~ <b>", {Text{"~~x~~ <b>"}}},
        {"é*ü*", {Text{"é"}, Emphasis{"ü"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_inline(c.source), c.runs) << c.source;
    // Plain text keeps a link's label and drops its target.
    EXPECT_EQ(inline_to_plain("see [the page](x.md) and **this**"), "see the page and this");
}

TEST(Markdown, LineTests) {
    EXPECT_EQ(heading_level("  ### x"), 3u);
    EXPECT_EQ(heading_level("###"), std::nullopt);
    EXPECT_TRUE(is_hr("  ___  "));
    EXPECT_FALSE(is_hr("-*-"));
    EXPECT_TRUE(is_table_delimiter("|:-|-:|"));
    // The empty cell between the last two bars has no dash, so the line is refused.
    EXPECT_FALSE(is_table_delimiter("|-||"));
    // A tab counts as 4 columns, which is the indent expected here.
    EXPECT_EQ(list_marker("\t12. x"), (ListMarker{4, true, "x"}));
    EXPECT_EQ(list_marker("1.x"), std::nullopt);
    // Backticks do not protect a bar, so the code span is cut in two.
    EXPECT_EQ(split_row("| a | `b|c` |"), (std::vector<std::string>{"a", "`b", "c`"}));
    EXPECT_EQ(split_row(""), (std::vector<std::string>{""}));
}

// A megabyte of unmatched delimiters must parse in one pass; a parser that searched to the end of the
// text for every delimiter would take hours here (this test would run out of time). How long the pass takes is
// a row of the interface's benchmarks.
TEST(Markdown, UnmatchedDelimitersParseInLinearTime) {
    std::mt19937 random(3);
    const char pieces[] = {'*', '_', '[', '`', 'a', ' ', ']'};
    std::string source;
    source.reserve(1 << 20);
    while (source.size() < (1u << 20)) {
        source += pieces[random() % 5];
    }
    // Leave exactly one closer of each kind at the very end, so every opener's search is a long one.
    source += "*_`](";
    auto runs = parse_inline(source);
    auto blocks = parse(source);
    EXPECT_FALSE(runs.empty());
    // The source holds no line break, so parse must give a single block.
    EXPECT_EQ(blocks.size(), 1u);
}
