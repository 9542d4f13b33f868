// Draining real shells that flood their pipes, end, hang, or leave something holding the pipes.

#include <core/process_drain.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using core::process::Child;
using core::process::Drain;
using core::process::Drained;
using core::process::Stdio;
using End = Drained::End;
using Clock = std::chrono::steady_clock;

Child grouped_shell(const std::string& script) {
    auto child = Child::start({.program = "/bin/sh", .args = {"-c", script}, .own_process_group = true},
                              {.out = Stdio::Pipe, .err = Stdio::Pipe});
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

// Waits until the child's output has bytes to read (a generous limit only as a safety net).
bool output_arrived(Child& child) {
    pollfd ready{child.stdout_pipe().get(), POLLIN, 0};
    return ::poll(&ready, 1, 60'000) == 1;
}

// Waits until the child has ended, leaving it to be reaped.
bool ended_unreaped(const Child& child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT) == 0;
}

core::process::Sink collect(std::string& kept) {
    return [&kept](std::string_view chunk) {
        kept.append(chunk);
        return true;
    };
}

TEST(Drain, ReadsBothStreamsToTheirEndAndLeavesTheChildToBeReaped) {
    // More than a pipe holds on each stream: the child ends only because both are read.
    Child child =
        grouped_shell("head -c 300000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2; exit 4");
    std::string out;
    std::string err;
    int exits_seen = 0;
    auto drained = core::process::drain(
        child,
        {.out = collect(out), .err = collect(err), .deadline = Clock::now() + 20s, .on_exit = [&] { ++exits_seen; }});
    ASSERT_TRUE(drained) << drained.error().message;
    EXPECT_EQ(drained->end, End::Finished);
    EXPECT_TRUE(drained->exited);
    EXPECT_EQ(exits_seen, 1);
    EXPECT_EQ(out, std::string(300000, 'o'));
    EXPECT_EQ(err, std::string(200000, 'e'));
    // Not reaped: the number is still the child's until it is waited for.
    EXPECT_EQ(::kill(child.pid(), 0), 0);
    EXPECT_EQ(child.wait().code, 4);
}

TEST(Drain, EndsAtTheDeadlineLeavingTheChildRunning) {
    Child child = grouped_shell("echo started; exec sleep 30");
    // The line is there before the drain starts, so it is read however slowly the shell started.
    ASSERT_TRUE(output_arrived(child));
    std::string out;
    auto drained = core::process::drain(child, {.out = collect(out), .deadline = Clock::now() + 100ms});
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->end, End::TimedOut);
    EXPECT_FALSE(drained->exited);
    EXPECT_EQ(out, "started\n");
    EXPECT_FALSE(child.try_wait());
    EXPECT_EQ(child.stop().signal, SIGTERM);
}

TEST(Drain, APipeHeldAfterTheEndIsReadForTheGraceOrUntilTheDeadline) {
    // The shell ends at once; the sleep it left behind keeps both pipes open.
    const std::string script = "sleep 30 & echo parent";
    {
        Child child = grouped_shell(script);
        std::string out;
        auto drained =
            core::process::drain(child, {.out = collect(out), .deadline = Clock::now() + 20s, .after_exit = 50ms});
        ASSERT_TRUE(drained);
        EXPECT_EQ(drained->end, End::Finished);
        EXPECT_TRUE(drained->exited);
        EXPECT_EQ(out, "parent\n");
    }
    {
        Child child = grouped_shell(script);
        // The shell has ended before the drain starts, so its end is seen however slowly it ran.
        ASSERT_TRUE(ended_unreaped(child));
        std::string out;
        auto drained = core::process::drain(child, {.out = collect(out), .deadline = Clock::now() + 100ms});
        ASSERT_TRUE(drained);
        EXPECT_EQ(drained->end, End::TimedOut);
        EXPECT_TRUE(drained->exited);
        EXPECT_EQ(out, "parent\n");
    }
}

TEST(Drain, ASinkOrACancelEndsItEarly) {
    {
        Child child = grouped_shell("echo one; exec sleep 30");
        auto drained = core::process::drain(child, {.out = [](std::string_view) { return false; }});
        ASSERT_TRUE(drained);
        EXPECT_EQ(drained->end, End::Stopped);
    }
    {
        Child child = grouped_shell("exec sleep 30");
        bool asked = false;
        auto drained = core::process::drain(child, {.out = [](std::string_view) { return true; },
                                                    .cancelled = [&] { return std::exchange(asked, true); }});
        ASSERT_TRUE(drained);
        EXPECT_EQ(drained->end, End::Cancelled);
        EXPECT_FALSE(drained->exited);
        EXPECT_FALSE(child.try_wait());
    }
}

TEST(ReadWithin, ReadsWhatComesOrGivesUpAtTheDeadline) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    char buffer[16];
    auto nothing = core::process::read_within(fds[0], buffer, Clock::now() + 50ms);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    auto some = core::process::read_within(fds[0], buffer, Clock::now() + 5s);
    ASSERT_TRUE(some && *some);
    EXPECT_EQ(std::string_view(buffer, **some), "abc");
    ::close(fds[1]);
    auto end = core::process::read_within(fds[0], buffer, Clock::now() + 5s);
    ASSERT_TRUE(end && *end);
    EXPECT_EQ(**end, 0u);
    ::close(fds[0]);
    auto failed = core::process::read_within(fds[0], buffer, Clock::now() + 5s);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), EBADF);
}

} // namespace
