/*
 * Runs real commands through the bounded runner and checks what comes back: output, exit status,
 * or an error sentence when the program cannot start or overruns its limit. The failure summaries
 * are then checked on hand-made captures without running anything.
 */
#include "run/service/run_bounded.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace run {
namespace {

using namespace std::chrono_literals;

TEST(RunBounded, CapturesOutputAndStatus) {
    auto captured = run_bounded("sh", {"-c", "echo out; echo err >&2; exit 3"}, 10s, "MEGA65");
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_EQ(captured->standard_output, "out\n");
    EXPECT_EQ(captured->standard_error, "err\n");
    EXPECT_EQ(captured->status.code, 3);
}

TEST(RunBounded, DrainsLargeOutputWhileRunning) {
    // Five million bytes are far more than a pipe holds. If the output were read after the exit,
    // the program would block on a full pipe and run into the limit.
    auto captured = run_bounded("head", {"-c", "5000000", "/dev/zero"}, 20s, "MEGA65");
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_EQ(captured->standard_output.size(), 5000000u);
    EXPECT_TRUE(captured->status.success());
}

TEST(RunBounded, EndsAtItsLimit) {
    // The program would leave a mark after half a minute: the limit ends it long before, and nothing waits for it.
    testing::TempDir dir;
    const auto late = dir / "late";
    // With "sh -c" the first argument after the script becomes $0, so the path reaches the shell
    // without any quoting in the script.
    auto captured = run_bounded("sh", {"-c", "sleep 30; : > \"$0\"", late.string()}, 1s, "MEGA65");
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error(), "MEGA65: sh did not finish within 1s — is the machine on, on the network, and armed?");
    EXPECT_FALSE(std::filesystem::exists(late)) << "returned only once the program had ended on its own";
}

TEST(RunBounded, MissingProgram) {
    EXPECT_EQ(run_bounded("/nonexistent/etherload", {}, 1s, "MEGA65").error(),
              "MEGA65: failed to start /nonexistent/etherload: No such file or directory (os error 2)");
}

TEST(FailureText, Summaries) {
    struct Case {
        Captured captured;
        const char* expected;
    };
    // The summary joins the last two non-blank lines, trimmed: "x", "y", "z" gives "y · z".
    // Standard output is used when standard error holds nothing but blanks, and the status is
    // described when both are empty.
    const Case cases[] = {
        {{"", "", {3, std::nullopt}}, "prog failed (exit 3), with no message"},
        {{"", "a\n\nb  \n", {1, std::nullopt}}, "a · b"},
        {{"x\ny\nz\n", "  \n", {1, std::nullopt}}, "y · z"},
        {{"only\n", "", {1, std::nullopt}}, "only"},
        {{"", "", {std::nullopt, 9}}, "prog was killed by a signal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_text(c.captured, "prog"), c.expected);
}

} // namespace
} // namespace run
