/*
 * Feeds short byte strings to Terminal models and checks the grid, cursor, scrollback and line
 * numbers they leave behind. Sizes are columns first, then rows, and are often so small that a
 * wrap or scroll happens within a few characters. Each test builds its own Terminal, so no state
 * passes between them.
 */
#include "screen_text.hpp"
#include "term/terminal.hpp"

#include <gtest/gtest.h>

namespace term {
namespace {

using testing::grid_row;

TEST(TerminalModel, PrintingPastTheLastColumnOfTheLastRowScrolls) {
    Terminal t(2, 2);
    t.feed("\n");
    t.feed("ab");
    // A full row leaves cursor_col one past the end, a pending wrap that the next printed
    // character carries out; cursor() still reports column 1.
    EXPECT_EQ(t.cursor_col, 2);
    EXPECT_EQ(t.cursor(), std::make_pair(std::uint16_t{1}, std::uint16_t{1}));
    t.feed("c");
    ASSERT_EQ(t.scrollback.size(), 1u);
    EXPECT_TRUE(t.grid[0][1].wrapped);
    EXPECT_EQ(grid_row(t, 0), "ab");
    EXPECT_EQ(grid_row(t, 1), "c");
    EXPECT_EQ(t.last_line, 2u);
}

TEST(TerminalModel, OneRowTerminalNeverScrolls) {
    Terminal t(3, 1);
    t.feed("abc\n");
    EXPECT_TRUE(t.scrollback.empty());
    // The line feed left the wrap pending, so d goes to column 0 of the same row and replaces only
    // a.
    t.feed("d");
    EXPECT_TRUE(t.grid[0][2].wrapped);
    EXPECT_EQ(grid_row(t, 0), "dbc");
    EXPECT_EQ(t.cursor_col, 1);
}

TEST(TerminalModel, WideCharacterMovesWholeToTheNextRow) {
    Terminal t(3, 2);
    t.feed("ab\u4e2dx");
    EXPECT_EQ(grid_row(t, 0), "ab");
    EXPECT_TRUE(t.grid[0][2].wrapped);
    EXPECT_EQ(t.grid[1][0].ch, U'\u4e2d');
    EXPECT_EQ(t.grid[1][1].kind, CellKind::Spacer);
    EXPECT_EQ(grid_row(t, 1), "\u4e2dx");
}

TEST(TerminalModel, WideCharacterOnOneColumnIsReplaced) {
    Terminal t(1, 2);
    t.feed("\u4e2d");
    EXPECT_EQ(t.grid[0][0].ch, U'\uFFFD');
    EXPECT_EQ(t.grid[0][0].width, 1);
}

TEST(TerminalModel, OverwritingTheSpacerBlanksBothHalves) {
    Terminal t(4, 1);
    // The escape counts columns from one, so x lands on index 1, the spacer.
    t.feed("\u4e2d\x1b[2Gx");
    EXPECT_EQ(t.grid[0][0].kind, CellKind::Empty);
    EXPECT_EQ(t.grid[0][1].ch, U'x');
}

TEST(TerminalModel, CombiningMarksAttach) {
    Terminal t(4, 2);
    t.feed("\u0301");
    EXPECT_EQ(t.grid[0][0].kind, CellKind::Char);
    EXPECT_EQ(t.grid[0][0].ch, U' ');
    EXPECT_EQ(t.grid[0][0].extra.text(), "\u0301");
    t.feed("\r\n\u4e2d\u0308");
    EXPECT_EQ(t.grid[1][0].extra.text(), "\u0308");
    EXPECT_TRUE(t.grid[1][1].extra.empty());
}

TEST(TerminalModel, ScrollbackKeepsAtMostItsLimit) {
    Terminal t(4, 2);
    for (int i = 0; i < 5003; ++i)
        t.feed("x\r\n");
    EXPECT_EQ(t.scrollback.size(), SCROLLBACK_LIMIT);
    EXPECT_EQ(t.last_line, 5003u);
    const auto rows = t.visible_rows(0, 1);
    EXPECT_EQ(rows[0].line, 2u);
}

TEST(TerminalModel, ScrollRegionDecidesWhetherRowsEnterTheScrollback) {
    Terminal t(4, 5);
    // This region starts below the top row, so its two scrolled-out lines are dropped; the next
    // one includes the top row and keeps its line.
    t.feed("\x1b[2;4r\x1b[4;1H\n\n");
    EXPECT_TRUE(t.scrollback.empty());
    t.feed("\x1b[1;3r\x1b[3;1H\n");
    EXPECT_EQ(t.scrollback.size(), 1u);
}

TEST(TerminalModel, ScrolledBackViewStaysOnItsContent) {
    Terminal t(4, 2);
    t.feed("a\nb\nc\n");
    t.scroll_offset = 1;
    t.feed("d\n");
    EXPECT_EQ(t.scroll_offset, 2u);
    for (int i = 0; i < 5000; ++i)
        t.feed("e\n");
    t.scroll_offset = SCROLLBACK_LIMIT;
    t.scroll_fraction = 3.0f;
    t.feed("f\n");
    // At the limit the offset cannot grow to follow its content, so the view rests on the oldest
    // row and the fraction is cleared.
    EXPECT_EQ(t.scroll_offset, SCROLLBACK_LIMIT);
    EXPECT_EQ(t.scroll_fraction, 0.0f);
}

TEST(TerminalModel, ShrinkingKeepsTopRowsAndLineNumbers) {
    Terminal t(10, 40);
    t.feed("\x1b[40;1Hlast");
    const auto before = t.visible_rows(0, 1)[0].line;
    t.resize(10, 30);
    EXPECT_EQ(t.cursor_row, 29);
    EXPECT_EQ(t.visible_rows(0, 1)[0].line, before);
    EXPECT_EQ(t.last_line, 29u);
    EXPECT_TRUE(t.scrollback.empty());
}

TEST(TerminalModel, NarrowingBlanksAWideCharacterThatLosesItsSpacer) {
    Terminal t(4, 1);
    t.feed("ab\u4e2d");
    t.resize(3, 1);
    EXPECT_EQ(t.grid[0][2].kind, CellKind::Empty);
}

TEST(TerminalModel, ControlsMoveTheCursor) {
    Terminal t(80, 2);
    t.feed(std::string(80, 'x'));
    t.feed("\b");
    // The pending column 80 counts as 79 before the step back.
    EXPECT_EQ(t.cursor_col, 78); // from a pending wrap, as on a VT100
    t.feed("\x1b[1;80Hx\x1b[D");
    EXPECT_EQ(t.cursor_col, 78);
    t.feed("\x1b[78G\t");
    EXPECT_EQ(t.cursor_col, 79);
    t.feed("\r\x0b\x0c");
    EXPECT_EQ(t.cursor_row, 0);
}

} // namespace
} // namespace term
