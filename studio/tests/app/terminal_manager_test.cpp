/*
 * Checks the bookkeeping of a list of terminals with no shell running: which session is shown
 * after a close, how numbers are given out and which new names are accepted. Each test builds a
 * fresh list, changes it by position and reads the result back from the sessions and the active
 * position.
 */
#include <studio/app/terminal/manager.hpp>

#include <gtest/gtest.h>

namespace studio::app::testing {
namespace {

std::vector<std::string> names(const TerminalManager& list) {
    std::vector<std::string> out;
    for (const auto& s : list.sessions())
        out.push_back(s.name);
    return out;
}

// Three terminals whose shells are never started: the list's own rules need none.
TerminalManager three() {
    TerminalManager list;
    for (std::uint32_t number = 1; number <= 3; ++number)
        EXPECT_EQ(list.open(80, 12, std::nullopt).number, number);
    return list;
}

TEST(TerminalManager, ClosingKeepsTheShownTerminalOrItsNeighbour) {
    struct Case {
        std::string name;
        std::size_t active;
        std::size_t close;
        std::vector<std::string> left;
        std::size_t shown;
    };
    // Both active and close are positions before the close, while shown is a position after it.
    // Closing 0 while 2 is shown gives 1, because the same terminal has moved down by one.
    const std::vector<Case> cases{
        {"closing before the shown one keeps it shown", 2, 0, {"Terminal 2", "Terminal 3"}, 1},
        {"closing the shown middle one shows the next", 1, 1, {"Terminal 1", "Terminal 3"}, 1},
        {"closing the shown last one shows the new last", 2, 2, {"Terminal 1", "Terminal 2"}, 1},
    };
    for (const auto& c : cases) {
        auto list = three();
        ASSERT_TRUE(list.select(c.active));
        EXPECT_TRUE(list.close(c.close)) << c.name;
        EXPECT_EQ(names(list), c.left) << c.name;
        EXPECT_EQ(list.active(), c.shown) << c.name;
    }
}

TEST(TerminalManager, NumbersAreNeverReused) {
    TerminalManager list;
    const ShellStart first = list.open(80, 12, std::string("/tmp"));
    EXPECT_EQ(list.sessions()[0].working_folder, "/tmp");
    EXPECT_EQ(first.options.working_folder, "/tmp");
    EXPECT_EQ(first.columns, 80);
    EXPECT_EQ(first.rows, 12);
    EXPECT_TRUE(list.close(0));
    EXPECT_EQ(list.active(), std::nullopt);
    // The list is empty again, yet this terminal gets number 2 at position 0: a number outlives
    // its session, a position does not.
    EXPECT_EQ(list.open(80, 12, std::nullopt).number, 2u);
    EXPECT_EQ(names(list), std::vector<std::string>{"Terminal 2"});
    EXPECT_EQ(list.active(), 0u);
}

TEST(TerminalManager, RenameTrimsAndRefuses) {
    auto list = three();
    EXPECT_FALSE(list.rename(0, "   "));
    // The no-break and ideographic spaces count as blank too, so trimming ASCII spaces alone would
    // fail here.
    EXPECT_FALSE(list.rename(0, "\u00A0\u3000"));
    EXPECT_TRUE(list.rename(1, "  build \u00A0"));
    EXPECT_EQ(list.sessions()[1].name, "build");
    EXPECT_EQ(list.sessions()[1].session.id, 2u);
    // With three sessions the last position is 2, so 3 is refused by both calls and nothing is
    // removed.
    EXPECT_FALSE(list.rename(3, "x"));
    EXPECT_FALSE(list.close(3));
    EXPECT_EQ(list.sessions().size(), 3u);
}

} // namespace
} // namespace studio::app::testing
