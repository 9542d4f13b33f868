/*
 * Puts known text straight into a session's terminal and checks what the session works out from
 * it: the history rows in view, the cell under a pixel and the text of a selection. Each test gets
 * a new session of 20 columns and 10 rows, and the expected numbers follow from that size.
 */
#include "session_harness.hpp"

#include <gtest/gtest.h>

// The session's scrolling, hit testing and selection over a screen filled directly; its idle shell is
// never drained.
namespace term {
namespace {

gui::Modifiers shift() {
    gui::Modifiers m;
    m.shift = true;
    return m;
}

class SessionLogic : public ::testing::Test {
  protected:
    SessionLogic()
        : session(7, 20, 10, std::nullopt, testing::shell_options("/bin/sh", testing::make_temp_home("logic"))) {}

    // The last line gets no line break, so n lines leave n - 10 rows in the history: 50 lines give
    // 40.
    void fill_lines(int n) {
        for (int i = 0; i < n; ++i)
            session.terminal.feed("line " + std::to_string(i) + (i + 1 < n ? "\r\n" : ""));
    }
    TerminalSession session;
};

TEST_F(SessionLogic, ShiftKeysScrollTheHistory) {
    fill_lines(50); // 40 rows of history
    ASSERT_EQ(session.terminal.scrollback.size(), 40u);
    using gui::Key;
    using gui::NamedKey;
    EXPECT_FALSE(session.scroll_key(Key::named(NamedKey::PageUp), {}));
    // A page is one row less than the screen, so 10 rows move the view by 9. At the top of the
    // history the key is still taken, though the offset stays at 40.
    EXPECT_TRUE(session.scroll_key(Key::named(NamedKey::PageUp), shift()));
    EXPECT_EQ(session.terminal.scroll_offset, 9u);
    EXPECT_TRUE(session.scroll_key(Key::named(NamedKey::Home), shift()));
    EXPECT_EQ(session.terminal.scroll_offset, 40u);
    EXPECT_TRUE(session.scroll_key(Key::named(NamedKey::PageUp), shift()));
    EXPECT_EQ(session.terminal.scroll_offset, 40u);
    EXPECT_TRUE(session.scroll_key(Key::named(NamedKey::PageDown), shift()));
    EXPECT_EQ(session.terminal.scroll_offset, 31u);
    EXPECT_EQ(session.scrolled_rows(20).rows.front().line, 9u);
    session.write_key(""); // typing returns to the live screen
    EXPECT_EQ(session.terminal.scroll_offset, 0u);
    session.terminal.feed("\x1b[?1049h");
    EXPECT_FALSE(session.scroll_key(Key::named(NamedKey::PageUp), shift())); // left to the program
}

TEST_F(SessionLogic, DragScrollKeepsTheFractionAndDrawsTheRowAbove) {
    fill_lines(30);
    // 30 pixels at 20 a row make one whole row and 10 pixels over. The part row needs an eleventh
    // row laid out, hence 11 * 20 = 220.
    EXPECT_TRUE(session.drag_scroll(30, 20));
    EXPECT_EQ(session.terminal.scroll_offset, 1u);
    EXPECT_FLOAT_EQ(session.terminal.scroll_fraction, 10);
    const auto rows = session.scrolled_rows(20);
    ASSERT_EQ(rows.rows.size(), 11u);
    EXPECT_FLOAT_EQ(rows.shift, 10);
    EXPECT_FLOAT_EQ(rows.height, 220);
    EXPECT_FALSE(session.drag_scroll(-1000, 20) && session.terminal.scroll_offset != 0);
    EXPECT_EQ(session.terminal.scroll_offset, 0u);
    EXPECT_FALSE(session.drag_scroll(-5, 20)); // already at the bottom
}

TEST_F(SessionLogic, WheelInMouseModeCarriesHalfSteps) {
    session.terminal.feed("\x1b[?1000h\x1b[?1006h");
    session.wheel_at(std::nullopt, 1, 10, 20); // half a step: nothing yet
    EXPECT_FLOAT_EQ(session.wheel_remainder, 0.5f);
    session.wheel_at(std::nullopt, 1, 10, 20);
    EXPECT_FLOAT_EQ(session.wheel_remainder, 0.0f);
    session.wheel_at(std::nullopt, 1, 10, 20);
    // -4 / 20 is -0.2; had the carried half been kept, the remainder would be 0.3.
    session.wheel_at(std::nullopt, 1, -4, 20); // the other way drops the carried half
    EXPECT_FLOAT_EQ(session.wheel_remainder, -0.2f);
    EXPECT_EQ(session.terminal.scroll_offset, 0u);
}

TEST_F(SessionLogic, PointBelowTheOutputMapsToTheLastRowThatMatters) {
    session.terminal.feed("one\r\ntwo\r\nthree");
    const PixelRect grid{0, 0, 200, 200};
    // 190 / 20 is row 9, but the text ends on row 2, so the hit moves up to it; 15 / 10 gives
    // column 1.
    auto hit = session.hit_test(grid, {15, 190}, 10, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (GridPoint{2, 1}));
    hit = session.hit_test(grid, {500, 25}, 10, 20);
    EXPECT_EQ(*hit, (GridPoint{1, 19})); // clamped to the last column
    EXPECT_FALSE(session.hit_test({0, 0, 0, 100}, {1, 1}, 10, 20));
}

TEST_F(SessionLogic, PromptStripsShiftTheRowsBelowThem) {
    session.terminal.feed("out\r\n\x1b]133;D;0\x07\x1b]133;A\x07$ ls\r\nfile");
    ASSERT_EQ(session.terminal.boundaries.size(), 1u);
    EXPECT_EQ(session.terminal.boundaries[0].line, 1u);
    const PixelRect grid{0, 0, 200, 300};
    EXPECT_EQ(session.hit_test(grid, {5, 10}, 10, 20)->line, 0u);
    EXPECT_EQ(session.hit_test(grid, {5, 25}, 10, 20)->line, 2u); // inside the strip: the last laid-out row
    // Row 1 starts at 20 plus the strip's height, so y 40 is still row 1; without the strip it
    // would be row 2.
    EXPECT_EQ(session.hit_test(grid, {5, 40}, 10, 20)->line, 1u);
    EXPECT_EQ(session.hit_test(grid, {5, 60}, 10, 20)->line, 2u);
}

TEST_F(SessionLogic, SelectionJoinsWrappedRows) {
    session.terminal.feed("first   \r\n0123456789abcdefgh  xy\r\nlast");
    // Row 1 wrapped onto row 2 after 20 columns.
    ASSERT_TRUE(session.terminal.grid[1].back().wrapped);
    // The ends may come in either order and both cells are included. Trailing spaces go where a
    // line break ended the row, but stay where the row wrapped, since there they are part of the
    // text.
    session.selection = Selection{{3, 1}, {0, 0}};
    EXPECT_EQ(session.selected_text(), "first\n0123456789abcdefgh  xy\nla");
    session.selection = Selection{{1, 18}, {2, 1}};
    EXPECT_EQ(session.selected_text(), "  xy");
    session.selection = Selection{{0, 2}, {0, 2}};
    EXPECT_EQ(session.selected_text(), "r");
    session.selection = Selection{{40, 0}, {41, 0}};
    EXPECT_EQ(session.selected_text(), std::nullopt);
}

TEST_F(SessionLogic, SelectionTakesAWideCharacterWhole) {
    // The wide character fills columns 1 and 2, and "z" is in column 3.
    session.terminal.feed("a\xe6\xbc\xa2z");
    session.selection = Selection{{0, 2}, {0, 3}}; // starts on the spacer
    EXPECT_EQ(session.selected_text(), "\xe6\xbc\xa2z");
}

} // namespace
} // namespace term
