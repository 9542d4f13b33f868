// Waiting on real shells that write to standard error, end, or keep running.

#include <core/process_wait.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using core::process::Child;
using core::process::Stdio;

Child shell(const std::string& script) {
    // Only standard error is a pipe, the one stream the wait under test reads.
    auto child = Child::start({.program = "/bin/sh", .args = {"-c", script}}, {.err = Stdio::Pipe});
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

TEST(WaitReadingErrors, KeepsTheStartOfWhatAnEndedChildWrote) {
    struct Case {
        const char* script;
        // The most bytes of standard error the answer may hold: with 4, "abcdef" comes back as
        // "abcd" while the exit code is still reported.
        std::size_t keep;
        std::string err;
        int code;
    };
    const Case cases[] = {
        {"printf 'no handler' >&2; exit 3", 100, "no handler", 3},
        {"printf 'abcdef' >&2; exit 1", 4, "abcd", 1},
        {"exit 0", 100, "", 0},
        // A megabyte on a pipe of 64 KiB: the child ends only because the wait keeps reading.
        {"head -c 1000000 /dev/zero | tr '\\0' x >&2; exit 2", 10, "xxxxxxxxxx", 2},
    };
    for (const auto& c : cases) {
        Child child = shell(c.script);
        auto answer = core::process::wait_reading_errors(child, 20s, c.keep);
        ASSERT_TRUE(answer) << c.script;
        ASSERT_TRUE(answer->status) << c.script;
        EXPECT_EQ(answer->status->code, c.code) << c.script;
        EXPECT_EQ(answer->err, c.err) << c.script;
    }
}

TEST(WaitReadingErrors, LeavesAChildStillRunningAtTheLimit) {
    // With exec the sleep takes over the shell's process, so the stop below signals the sleep
    // itself and leaves no grandchild behind.
    Child child = shell("printf 'started' >&2; exec sleep 30");
    auto answer = core::process::wait_reading_errors(child, 100ms, 100);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->status);
    // An empty result shows that reaching the limit neither ended nor reaped the child.
    EXPECT_FALSE(child.try_wait());
    // Which signal ended it is left open, since a grace of zero leaves hardly any time between
    // asking and killing.
    EXPECT_TRUE(child.stop(0ms).signal);
}

} // namespace
