/*
 * Feeds escape sequences to a bare terminal, with no shell or session behind it, and reads the
 * result from its public state: the grid, cursor, pen, modes, boundaries and queued replies.
 * Sequences with many variants run as parameter tables, where a row gives the bytes and the
 * expected state, so a new variant needs just a new row. The terminal is built anew for each case,
 * and within a test later feeds build on what earlier ones left. Cursor positions in the state
 * count from 0, while those in the sequences count from 1.
 */
#include "screen_text.hpp"
#include "term/terminal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace term {
namespace {

using testing::grid_row;

TEST(TerminalEscapes, AlternateScreenIsAGridOfItsOwn) {
    Terminal t(10, 3);
    t.feed("shell\r\n$ \x1b[?1049h\x1b[Hvim\x1b[3;1Hstatus");
    EXPECT_TRUE(t.alt_screen);
    EXPECT_EQ(grid_row(t, 0), "vim");
    // The cursor is on the bottom row after "status", so these line feeds do scroll the grid.
    t.feed("\n\n\n"); // the program's rows never reach the scrollback
    EXPECT_TRUE(t.scrollback.empty());
    t.scroll_offset = 0;
    t.feed("\x1b[?1049l");
    EXPECT_FALSE(t.alt_screen);
    EXPECT_EQ(grid_row(t, 0), "shell");
    // Leaving brings back the cursor too: row 1, column 2, right after "$ ".
    EXPECT_EQ(t.cursor(), std::make_pair(std::uint16_t{1}, std::uint16_t{2}));
}

struct SgrCase {
    std::string sequence;
    CellColor fg;
    bool bold;
};

class TerminalSgr : public ::testing::TestWithParam<SgrCase> {};

// Reads the pen rather than a cell, so the cases need no printed text.
TEST_P(TerminalSgr, SetsThePen) {
    Terminal t(4, 1);
    t.feed(GetParam().sequence);
    EXPECT_EQ(t.pen_fg, GetParam().fg);
    EXPECT_EQ(t.pen_bold, GetParam().bold);
}

// The third case has an incomplete RGB colour, which is ignored and leaves the earlier red. In the
// fourth, 38 has no valid mode after it, so it is skipped alone and the 1 still sets bold. 95 is
// bright colour 95 - 90 + 8 = 13, and 22 then clears just the bold.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalSgr,
                         ::testing::Values(SgrCase{"\x1b[38;5;196m", CellColor::indexed(196), false},
                                           SgrCase{"\x1b[38;2;10;20;30m", CellColor::rgb(10, 20, 30), false},
                                           SgrCase{"\x1b[31m\x1b[38;2;10m", CellColor::indexed(1), false},
                                           SgrCase{"\x1b[38;1m", CellColor{}, true},
                                           SgrCase{"\x1b[1;95m\x1b[22m", CellColor::indexed(13), false},
                                           SgrCase{"\x1b[3m\x1b[4m", CellColor{}, false}));

TEST(TerminalEscapes, ReverseAndUnderlineReachTheCells) {
    Terminal t(4, 1);
    // The "4:0" is one parameter with a sub-value and means no underline; read as 4 and then 0, it
    // would reset all attributes instead.
    t.feed("\x1b[7ma\x1b[27;4mb\x1b[4:0mc\x1b[>4;2md");
    EXPECT_TRUE(t.grid[0][0].inverse);
    EXPECT_FALSE(t.grid[0][1].inverse);
    EXPECT_TRUE(t.grid[0][1].underline);
    EXPECT_FALSE(t.grid[0][2].underline);
    EXPECT_FALSE(t.grid[0][3].underline); // vim's modifyOtherKeys request is not SGR
}

struct ReplyCase {
    std::string query;
    std::string reply;
};

class TerminalReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(TerminalReplies, Answers) {
    Terminal t(10, 5);
    t.feed(GetParam().query);
    EXPECT_EQ(t.replies, GetParam().reply);
}

// Device queries with ">" or "=" get no answer. The last case fills all 10 columns, so the cursor
// waits past the edge for the next character to wrap, and the report names column 11.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalReplies,
                         ::testing::Values(ReplyCase{"\x1b[c", "\x1b[?6c"}, ReplyCase{"\x1b[0c", "\x1b[?6c"},
                                           ReplyCase{"\x1b[>c", ""}, ReplyCase{"\x1b[=c", ""},
                                           ReplyCase{"\x1b[5n", "\x1b[0n"}, ReplyCase{"\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
                                           ReplyCase{"0123456789\x1b[6n", "\x1b[1;11R"}));

TEST(TerminalEscapes, EraseDisplayKeepsScrollbackAndCursor) {
    Terminal t(4, 2);
    // A line feed keeps the column, so "b" lands in column 1 and "c" in column 2. The second one
    // scrolls "a" into the scrollback, and the cursor ends on row 1, column 3.
    t.feed("a\nb\nc\x1b[2J");
    EXPECT_EQ(t.scrollback.size(), 1u);
    EXPECT_EQ(grid_row(t, 0), "");
    EXPECT_EQ(grid_row(t, 1), "");
    EXPECT_EQ(t.cursor(), std::make_pair(std::uint16_t{1}, std::uint16_t{3}));
    // Erasing the scrollback by sequence is ignored as well.
    t.feed("\x1b[3J");
    EXPECT_EQ(t.scrollback.size(), 1u);
}

TEST(TerminalEscapes, ErasingTakesThePenBackgroundOnly) {
    Terminal t(4, 1);
    // Column 2 in the sequence is index 1, so "bcd" is erased. The blanks take the red background
    // but neither bold nor inverse from the pen.
    t.feed("abcd\x1b[1;41;7m\x1b[2G\x1b[K");
    EXPECT_EQ(grid_row(t, 0), "a");
    EXPECT_TRUE(t.grid[0][3].has_bg);
    EXPECT_EQ(t.grid[0][3].bg, CellColor::indexed(1));
    EXPECT_FALSE(t.grid[0][3].bold);
    EXPECT_FALSE(t.grid[0][3].inverse);
}

TEST(TerminalEscapes, ScrollRegionConfinesMovement) {
    Terminal t(2, 12);
    for (int r = 0; r < 12; ++r)
        t.feed(std::string(1, static_cast<char>('a' + r)) + (r < 11 ? "\r\n" : ""));
    // Rows 5 to 10 are indexes 4 to 9, holding "e" to "j". Setting the region sends the cursor
    // home, and origin mode then makes home the region's top row.
    t.feed("\x1b[5;10r");
    EXPECT_EQ(t.cursor(), std::make_pair(std::uint16_t{0}, std::uint16_t{0}));
    t.feed("\x1b[?6h");
    EXPECT_EQ(t.cursor_row, 4);
    // Scrolling up drops "e" and blanks index 9; "d" and "k", just outside the region, stay.
    t.feed("\x1b[S");
    EXPECT_EQ(grid_row(t, 3), "d");
    EXPECT_EQ(grid_row(t, 4), "f");
    EXPECT_EQ(grid_row(t, 9), "");
    EXPECT_EQ(grid_row(t, 10), "k");
    // The first sequence scrolls the region down by one. The cursor is still on its top row, so
    // the reverse index scrolls it once more and "f" ends at index 6.
    t.feed("\x1b[T\x1bM");
    EXPECT_EQ(grid_row(t, 4), "");
    EXPECT_EQ(grid_row(t, 5), "");
    EXPECT_EQ(grid_row(t, 6), "f");
    // In origin mode row 7 would be index 10, but the region has six rows, so the cursor stops at
    // index 9. The delete then leaves "k" alone.
    t.feed("\x1b[7;1H\x1b[2M");
    EXPECT_EQ(grid_row(t, 9), "");
    EXPECT_EQ(grid_row(t, 10), "k");
}

TEST(TerminalEscapes, PromptMarksMakeBoundaries) {
    Terminal t(10, 5);
    t.feed("\x1b]133;A\x07$ ");
    ASSERT_EQ(t.boundaries.size(), 1u);
    EXPECT_FALSE(t.boundaries[0].status);
    t.feed("\x1b]133;A\x07"); // no status in between, same line: nothing
    EXPECT_EQ(t.boundaries.size(), 1u);
    t.feed("\x1b]133;C\x07\r\nout\r\n\x1b]133;D;1\x07\x1b]133;A\x07");
    ASSERT_EQ(t.boundaries.size(), 2u);
    EXPECT_EQ(t.boundaries[1], (BlockBoundary{1, 2}));
    EXPECT_TRUE(t.at_prompt);
    t.feed("\x1b]133;D;-2\x07\x1b]133;A\x07"); // same line as the last boundary: consumed, no second
    EXPECT_EQ(t.boundaries.size(), 2u);
    EXPECT_FALSE(t.pending_status);
    // Counts prompt marks, not boundaries: four marks came in and two made a boundary.
    EXPECT_EQ(t.prompt_count, 4u);
}

// Autowrap off (DECAWM reset): the cursor never goes past the last column, so the last column is
// overwritten, a cursor report names it, and turning autowrap back on wraps only after the next character.
struct NoWrapCase {
    std::string bytes;
    std::string row0, row1;
    // Row and column from 0, so {0, 5} matches the report "1;6".
    std::pair<std::uint16_t, std::uint16_t> cursor;
    std::string reply;
};

class TerminalWithoutAutowrap : public ::testing::TestWithParam<NoWrapCase> {};

TEST_P(TerminalWithoutAutowrap, StaysOnTheLastColumn) {
    Terminal t(6, 3);
    t.feed(GetParam().bytes);
    EXPECT_EQ(grid_row(t, 0), GetParam().row0);
    EXPECT_EQ(grid_row(t, 1), GetParam().row1);
    EXPECT_EQ(t.cursor(), GetParam().cursor);
    // Some cases turn autowrap back on, and then a wrap may be pending at the end.
    if (!t.autowrap) {
        EXPECT_LT(t.cursor_col, t.cols); // never a pending wrap
    }
    EXPECT_EQ(t.replies, GetParam().reply);
}

// In the third case "X" replaces "g" and stays on the row; in the fourth the "Y" after it is what
// wraps. A backspace from the last column goes to column 4, so "X" replaces "e". A wide character
// at the last column has no room for its second half, so it moves back a column and also replaces
// "e".
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalWithoutAutowrap,
    ::testing::Values(NoWrapCase{"\x1b[?7labcdefgh", "abcdeh", "", {0, 5}, ""},
                      NoWrapCase{"\x1b[?7labcdef\x1b[6n", "abcdef", "", {0, 5}, "\x1b[1;6R"},
                      NoWrapCase{"\x1b[?7labcdefg\x1b[?7h\x1b[6nX", "abcdeX", "", {0, 5}, "\x1b[1;6R"},
                      NoWrapCase{"\x1b[?7labcdef\x1b[?7hXY", "abcdeX", "Y", {1, 1}, ""},
                      NoWrapCase{"\x1b[?7labcdef\bX", "abcdXf", "", {0, 5}, ""},
                      NoWrapCase{"\x1b[?7labcde\xe6\xbc\xa2\x1b[6n", "abcd\xe6\xbc\xa2", "", {0, 5}, "\x1b[1;6R"},
                      NoWrapCase{"\x1b[?7l\x1b[2;5Hxyz\r\nq", "", "    xz", {2, 1}, ""}));

// The exit status of OSC 133;D takes one optional sign; anything else leaves no status.
struct StatusCase {
    std::string status;
    std::optional<std::int32_t> expected;
};

class TerminalExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TerminalExitStatus, ReadsOneOptionalSign) {
    Terminal t(10, 2);
    // The 7 comes first so that a malformed status is seen to clear the earlier one, not merely to
    // be skipped.
    t.feed("\x1b]133;D;7\x07\x1b]133;D;" + GetParam().status + "\x07");
    EXPECT_EQ(t.pending_status, GetParam().expected);
}

// The limits are those of a signed 32-bit number: 2147483648 is one too large, while the same
// digits with a minus fit. Reading the digits into 32 bits before applying the sign would lose
// that last case.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalExitStatus,
                         ::testing::Values(StatusCase{"0", 0}, StatusCase{"130", 130}, StatusCase{"-5", -5},
                                           StatusCase{"+5", 5}, StatusCase{"+-5", std::nullopt},
                                           StatusCase{"-+5", std::nullopt}, StatusCase{"++5", std::nullopt},
                                           StatusCase{"--5", std::nullopt}, StatusCase{"+", std::nullopt},
                                           StatusCase{"-", std::nullopt}, StatusCase{"", std::nullopt},
                                           StatusCase{"5x", std::nullopt}, StatusCase{"2147483648", std::nullopt},
                                           StatusCase{"-2147483648", std::numeric_limits<std::int32_t>::min()}));

struct Osc7Case {
    std::string sequence;
    std::optional<std::string> cwd;
};

class TerminalOsc7 : public ::testing::TestWithParam<Osc7Case> {};

TEST_P(TerminalOsc7, SetsTheWorkingFolder) {
    Terminal t(10, 2);
    t.feed(GetParam().sequence);
    EXPECT_EQ(t.cwd, GetParam().cwd);
}

// The path starts at the first slash after the host, so a URL without "//" or without a path sets
// nothing. Semicolons belong to the path although they separate fields elsewhere, and bytes that
// are not UTF-8 are refused.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalOsc7,
                         ::testing::Values(Osc7Case{"\x1b]7;file://host/Users/me\x07", "/Users/me"},
                                           Osc7Case{"\x1b]7;file:/x\x07", std::nullopt},
                                           Osc7Case{"\x1b]7;file://host\x07", std::nullopt},
                                           Osc7Case{"\x1b]7;file://h/a;b;c\x1b\\", "/a;b;c"},
                                           Osc7Case{"\x1b]7;file://h/\xff\x07", std::nullopt}));

TEST(TerminalEscapes, TitleIsTrimmedAndCanBeCleared) {
    Terminal t(10, 2);
    // U+3000 is a wide space, so trimming has to go beyond ASCII. Code 1 names the icon and leaves
    // the title as it is.
    t.feed("\x1b]0;  make \u3000\x07");
    EXPECT_EQ(t.title, "make");
    t.feed("\x1b]1;icon\x07");
    EXPECT_EQ(t.title, "make");
    t.feed("\x1b]2;\x07");
    EXPECT_FALSE(t.title);
}

TEST(TerminalEscapes, SaveAndRestoreCursor) {
    Terminal t(10, 5);
    // The literal is split because a hex escape takes all hex digits that follow: "7" would become
    // part of it. Both the position and the red pen must come back, although the text between
    // moved and reset them.
    t.feed("\x1b[2;3H\x1b[31m\x1b"
           "7\x1b[H\x1b[0m\x1b"
           "8x");
    EXPECT_EQ(t.grid[1][2].ch, U'x');
    EXPECT_EQ(t.grid[1][2].fg, CellColor::indexed(1));
}

TEST(TerminalEscapes, InsertModeShiftsTheRow) {
    Terminal t(5, 1);
    // Inserting "XY" at index 1 gives "aXYbc" and pushes "d" off the row; with the mode off, "Z"
    // overwrites "b".
    t.feed("abcd\x1b[2G\x1b[4hXY\x1b[4lZ");
    EXPECT_EQ(grid_row(t, 0), "aXYZc");
}

TEST(TerminalEscapes, LineDrawingCharset) {
    Terminal t(5, 1);
    // The same "q" is a line while the drawing set is chosen and a letter after the switch back.
    t.feed("\x1b(0lqk\x1b(Bq");
    EXPECT_EQ(grid_row(t, 0), "\u250c\u2500\u2510q");
}

TEST(TerminalEscapes, RepeatEraseCharactersAndBackTab) {
    Terminal t(20, 1);
    // "b" is repeated three times, which puts the cursor at 5. Two back is 3, where two cells are
    // erased, and the back tab then goes to 0.
    t.feed("ab\x1b[3b\x1b[2D\x1b[2X\x1b[Z");
    EXPECT_EQ(grid_row(t, 0), "abb");
    EXPECT_EQ(t.grid[0][4].kind, CellKind::Empty);
    EXPECT_EQ(t.cursor_col, 0);
    // From index 11 the nearest tab stop to the left is 8.
    t.feed("\x1b[12G\x1b[Z");
    EXPECT_EQ(t.cursor_col, 8);
}

TEST(TerminalEscapes, ModesForTheSession) {
    Terminal t(10, 2);
    t.feed("\x1b[?1h\x1b[?2004h\x1b[?1000;1006h\x1b[?25l\x1b[?2026h");
    EXPECT_TRUE(t.application_cursor);
    EXPECT_TRUE(t.bracketed_paste);
    EXPECT_TRUE(t.mouse_reporting);
    EXPECT_TRUE(t.sgr_mouse);
    EXPECT_FALSE(t.cursor_visible);
    EXPECT_TRUE(t.synchronized_output);
    // A full reset; the literal is split because "c" is a hex digit too.
    t.feed("\x1b"
           "c");
    EXPECT_FALSE(t.application_cursor);
    EXPECT_FALSE(t.bracketed_paste);
    EXPECT_TRUE(t.cursor_visible);
}

TEST(TerminalEscapes, HostileInputStaysBounded) {
    Terminal t(20, 5);
    // Zero and reversed margins, positions far outside the grid and counts of 65535 must be
    // limited to the screen.
    std::string input = "\x1b[0;0r\x1b[5;2r\x1b[?6h\x1b[99;99H\x1b[65535@\x1b[65535P\x1b[65535L\x1b[65535b";
    input += "\x1b]0;" + std::string(1 << 20, 'x') + "\x07";
    for (int i = 0; i < 256; ++i)
        input.push_back(static_cast<char>(i));
    t.feed(input);
    // A size of zero must not lead to an access outside the grid, even when text, erasing and tabs
    // follow, and the terminal must be usable once it grows again.
    t.resize(0, 0);
    t.feed("x\x1b[2J\x1b[L\x1b[@\x1b[X\x1b[b\n\t\x1b[Z\x1b[6n");
    t.resize(3, 3);
    t.feed("\u4e2d\u4e2d");
    EXPECT_EQ(t.grid.size(), 3u);
}

} // namespace
} // namespace term
