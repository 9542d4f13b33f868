#include <core/process.hpp>
#include <core/process_held_clock.hpp>
#include <core/temp_folder.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using core::process::Command;

// A process that is gone or only waits to be reaped by its new parent.
bool finished(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return true;
    }
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Waits for the kernel to report the process's end (a pidfd turns readable when it exits, reaped or not), so
// a loaded machine only makes the wait longer. Not our child, so it cannot be waited for otherwise. The
// processes watched would sleep for 30 seconds if nothing ended them; 20 seconds tells the two apart.
bool finishes_soon(pid_t pid) {
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) {
        return errno == ESRCH;
    }
    pollfd ready{.fd = handle, .events = POLLIN, .revents = 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, 20'000);
    } while (result < 0 && errno == EINTR);
    ::close(handle);
    return result == 1 || finished(pid);
}

TEST(ProcessRun, ArgumentsReachTheProgramVerbatim) {
    auto out = core::process::run({.program = "printf", .args = {"%s|", "a b", "$HOME", "*", "'q'"}});
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_TRUE(out->success());
    EXPECT_EQ(out->out, "a b|$HOME|*|'q'|");
}

TEST(ProcessRun, FeedsInputAndDrainsBothStreamsWhileRunning) {
    std::string big(3 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < big.size(); i += 977) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    auto echoed = core::process::run({.program = "cat", .stdin_data = big});
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->out, big);

    auto both = core::process::run(
        {.program = "sh", .args = {"-c", "head -c 300000 /dev/zero; head -c 400000 /dev/zero >&2; exit 3"}});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->out.size(), 300000u);
    EXPECT_EQ(both->err.size(), 400000u);
    EXPECT_EQ(both->status.code, 3);
    EXPECT_FALSE(both->success());
}

TEST(ProcessRun, EnvironmentChangesAndWorkingFolder) {
    ::setenv("TAMLORE_PROCESS_TEST_REMOVED", "1", 1);
    Command c{.program = "sh", .args = {"-c", "pwd; echo \"$FOO\"; echo \"${TAMLORE_PROCESS_TEST_REMOVED-unset}\""}};
    c.env["FOO"] = "bar baz";
    c.env["TAMLORE_PROCESS_TEST_REMOVED"] = std::nullopt;
    c.cwd = "/usr/share";
    auto out = core::process::run(c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->out, "/usr/share\nbar baz\nunset\n");

    Command bare{.program = "/usr/bin/env", .clear_env = true};
    bare.env["ONLY"] = "1";
    auto env = core::process::run(bare);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->out, "ONLY=1\n");
}

TEST(ProcessRun, ReportsSignalsAndMissingPrograms) {
    auto killed = core::process::run({.program = "sh", .args = {"-c", "kill -TERM $$"}});
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->status.signal, SIGTERM);
    EXPECT_FALSE(killed->status.code.has_value());

    auto missing = core::process::run({.program = "tamlore-no-such-program"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "cannot start tamlore-no-such-program: No such file or directory");
    auto missing_path = core::process::run({.program = "/nonexistent/tool"});
    ASSERT_FALSE(missing_path);
    EXPECT_EQ(missing_path.error().code, ENOENT);
}

// Waits until the child has written a line to the FIFO at `path` (made here), at most 20 seconds: long
// enough on any machine, and the test fails instead of hanging when the child never starts.
bool fifo_says_ready(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, 20'000);
    } while (result < 0 && errno == EINTR);
    ::close(fd);
    return result == 1 && (ready.revents & POLLIN) != 0;
}

TEST(ProcessRun, TimeLimitEndsTheWholeGroup) {
    auto folder = core::temp::Folder::make("tamlore-process-test-");
    ASSERT_TRUE(folder);
    // A child in a session of its own leads its group too, and is ended the same way.
    for (const bool own_session : {false, true}) {
        SCOPED_TRACE(own_session ? "own session" : "own group");
        const std::filesystem::path ready = folder->file(own_session ? "session-ready" : "group-ready");
        ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
        core::process::detail::HeldRunClock clock;
        // The background child keeps the output open and would print after its sleep: a run that waited for the
        // output to end would return with "late" in it, after half a minute. The FIFO tells the test that the
        // background child's number is written.
        std::optional<std::expected<core::process::Output, core::process::Error>> out;
        std::thread running([&] {
            out = core::process::run(
                {.program = "sh",
                 .args = {"-c", "(sleep 30; echo late) & echo $!; echo ready >\"$1\"; sleep 30", "sh", ready},
                 .own_process_group = !own_session,
                 .own_session = own_session,
                 .timeout = 300ms});
        });
        const bool said_ready = fifo_says_ready(ready);
        EXPECT_TRUE(said_ready);
        EXPECT_TRUE(clock.wait_for_waiting(1));
        if (said_ready) {
            ASSERT_TRUE(clock.advance(299ms));
            EXPECT_EQ(clock.waiting(), 1u) << "ended before its time limit";
        }
        EXPECT_TRUE(clock.advance(1ms)) << "still running at its time limit";
        running.join();
        ASSERT_TRUE(*out);
        EXPECT_TRUE((*out)->timed_out);
        EXPECT_FALSE((*out)->success());
        EXPECT_EQ((*out)->status.signal, SIGKILL);
        EXPECT_EQ((*out)->out.find("late"), std::string::npos) << "returned only once the background child ended";
        pid_t background = std::stoi((*out)->out);
        EXPECT_TRUE(finishes_soon(background));
    }
}

TEST(ProcessChild, TalksThroughPipesAndStopsItsGroup) {
    auto child = core::process::Child::start({.program = "cat"},
                                             {.in = core::process::Stdio::Pipe, .out = core::process::Stdio::Pipe});
    ASSERT_TRUE(child);
    ASSERT_EQ(::write(child->stdin_pipe().get(), "ping\n", 5), 5);
    char buffer[8] = {};
    ASSERT_EQ(::read(child->stdout_pipe().get(), buffer, 5), 5);
    EXPECT_STREQ(buffer, "ping\n");
    EXPECT_FALSE(child->try_wait().has_value());
    auto status = child->stop(1s);
    EXPECT_TRUE(status.code == 0 || status.signal == SIGTERM);

    // A leader that ignores SIGTERM is killed after the grace time, its background work with it.
    auto stubborn = core::process::Child::start(
        {.program = "sh", .args = {"-c", "trap '' TERM; sleep 30 & echo $!; wait"}, .own_process_group = true},
        {.out = core::process::Stdio::Pipe});
    ASSERT_TRUE(stubborn);
    char pid_text[32] = {};
    ASSERT_GT(::read(stubborn->stdout_pipe().get(), pid_text, sizeof pid_text - 1), 0);
    EXPECT_EQ(stubborn->stop(200ms).signal, SIGKILL);
    EXPECT_TRUE(finishes_soon(std::atoi(pid_text)));
}

TEST(ProcessChild, DroppingAChildEndsIt) {
    pid_t pid;
    {
        auto child = core::process::Child::start({.program = "sleep", .args = {"30"}}, {});
        ASSERT_TRUE(child);
        pid = child->pid();
    }
    EXPECT_TRUE(finished(pid));
}

} // namespace
