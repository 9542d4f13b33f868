#include "session_harness.hpp"

#include <gtest/gtest.h>

// Full-screen programs through a session, tried as a user would: the keys they read and the screens they
// draw and leave.
namespace term {
namespace {

using testing::drain_until;
using testing::shows;

class FullScreen : public ::testing::Test {
  protected:
    FullScreen() : home(testing::make_temp_home("full-screen")) {
        testing::write_text(home / ".bashrc", "PS1='$ '\n");
        testing::write_text(home / "f.txt", "one\ntwo\nthree\n");
    }
    TerminalSession start() {
        TerminalSession session(1, 80, 24, std::nullopt, testing::shell_options("/bin/bash", home));
        // Typed only once the line editor reads (it turns bracketed paste on then), as a user sees the prompt.
        EXPECT_TRUE(drain_until(
            session, [&] { return session.terminal.prompt_count >= 1 && session.terminal.bracketed_paste; }));
        return session;
    }
    void press(TerminalSession& session, gui::NamedKey key) {
        const auto bytes = session.encode_key(gui::Key::named(key), "", {});
        ASSERT_TRUE(bytes);
        session.write_key(*bytes);
    }
    bool history_shows(const TerminalSession& session, const std::string& text) {
        for (const auto& row : session.terminal.scrollback)
            if (testing::row_text(row).find(text) != std::string::npos)
                return true;
        return false;
    }
    std::filesystem::path home;
};

TEST_F(FullScreen, VimMovesWithTheArrowsAndQuitsBackToTheShellsScreen) {
    TerminalSession session = start();
    session.write_key("vim -i NONE f.txt\r");
    ASSERT_TRUE(drain_until(session, [&] { return session.terminal.alt_screen && shows(session, "three"); }))
        << testing::screen_text(session.terminal);
    // vim asks for application cursor keys; the arrows must follow, or it reads Escape, "O" and "B".
    ASSERT_TRUE(drain_until(session, [&] { return session.terminal.application_cursor; }));
    press(session, gui::NamedKey::ArrowDown);
    press(session, gui::NamedKey::ArrowDown);
    press(session, gui::NamedKey::ArrowRight);
    session.write_key("x");
    ASSERT_TRUE(drain_until(session, [&] { return testing::grid_row(session.terminal, 2) == "tree"; }))
        << testing::screen_text(session.terminal);
    session.write_key("\x1b:q!\r");
    ASSERT_TRUE(drain_until(session, [&] {
        return !session.terminal.alt_screen && session.terminal.prompt_count >= 2;
    })) << testing::screen_text(session.terminal);
    // The shell's screen is back as it was, with the cursor below the command, and vim's rows are nowhere.
    EXPECT_EQ(testing::grid_row(session.terminal, 0), "$ vim -i NONE f.txt") << testing::screen_text(session.terminal);
    EXPECT_EQ(session.terminal.cursor_row, 1);
    EXPECT_FALSE(shows(session, "tree"));
    EXPECT_FALSE(history_shows(session, "three"));
}

TEST_F(FullScreen, LessShowsEndReversedAndLeavesNoRowsInTheHistory) {
    TerminalSession session = start();
    session.write_key("less f.txt\r");
    std::optional<std::size_t> end_row, end_col;
    ASSERT_TRUE(drain_until(session, [&] {
        for (std::size_t r = 0; r < session.terminal.grid.size(); ++r)
            if (const auto at = testing::grid_row(session.terminal, r).find("(END)"); at != std::string::npos) {
                end_row = r;
                end_col = at;
            }
        return end_row.has_value();
    })) << testing::screen_text(session.terminal);
    EXPECT_TRUE(session.terminal.alt_screen);
    const Row& row = session.terminal.grid[*end_row];
    for (std::size_t c = *end_col; c < *end_col + 5; ++c)
        EXPECT_TRUE(row[c].inverse) << "column " << c;
    EXPECT_FALSE(row[*end_col + 6].inverse);
    session.write_key("q");
    ASSERT_TRUE(drain_until(session, [&] {
        return !session.terminal.alt_screen && session.terminal.prompt_count >= 2;
    })) << testing::screen_text(session.terminal);
    EXPECT_FALSE(shows(session, "(END)"));
    EXPECT_EQ(testing::grid_row(session.terminal, 0), "$ less f.txt");
}

} // namespace
} // namespace term
