#include "session_harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace term {
namespace {

using testing::drain_until;
using testing::shows;

struct SessionShellCase {
    std::string name;
    std::string program;
};

std::filesystem::path quiet_home(const std::string& tag) {
    auto home = testing::make_temp_home("session-" + tag);
    testing::write_text(home / ".bashrc", "PS1='$ '\n");
    testing::write_text(home / ".zshrc", "PS1='$ '\n");
    testing::write_text(home / ".config/fish/config.fish",
                        "set -g fish_greeting\nfunction fish_prompt; echo -n '$ '; end\n");
    return home;
}

// Whether the process behind the descriptor ends within the limit.
bool ends_within(int pidfd, std::chrono::milliseconds limit) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

// The foreground process group of the terminal that controls the process, from /proc; -1 when unknown.
pid_t foreground_group(pid_t pid) {
    // getline: a process that ends while it is read fails the read, which a stream iterator would throw.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    // After the name: state, parent, group, session, terminal, then the terminal's foreground group.
    std::istringstream fields(stat.substr(name_end + 1));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0, foreground = -1;
    fields >> state >> parent >> group >> session >> terminal >> foreground;
    return fields ? static_cast<pid_t>(foreground) : -1;
}

class SessionShell : public ::testing::TestWithParam<SessionShellCase> {
  protected:
    TerminalSession start() {
        home_ = quiet_home(GetParam().name);
        TerminalSession session(1, 80, 24, std::nullopt, testing::shell_options(GetParam().program, home_));
        EXPECT_TRUE(session.pty);
        EXPECT_TRUE(drain_until(session, [&] {
            return session.terminal.prompt_count >= 1 && session.terminal.bracketed_paste;
        })) << testing::screen_text(session.terminal);
        return session;
    }
    std::filesystem::path home_;
};

TEST_P(SessionShell, PasteRunsNothingBeforeReturn) {
    TerminalSession session = start();
    const auto prompts = session.terminal.prompt_count;
    session.paste("echo a\necho b\n");
    ASSERT_TRUE(drain_until(session, [&] { return shows(session, "echo b"); }))
        << testing::screen_text(session.terminal);
    // Nothing ran: no command start and no new prompt, and neither output line is on the screen.
    EXPECT_TRUE(session.terminal.at_prompt);
    EXPECT_EQ(session.terminal.prompt_count, prompts);
    EXPECT_EQ(testing::screen_text(session.terminal).find("\na\n"), std::string::npos);
    session.write_key("\r");
    ASSERT_TRUE(drain_until(session, [&] {
        return session.terminal.prompt_count > prompts && shows(session, "\nb\n");
    })) << testing::screen_text(session.terminal);
    EXPECT_TRUE(shows(session, "\na\n"));
}

TEST_P(SessionShell, FloodStaysBoundedAndCtrlCGetsThrough) {
    TerminalSession session = start();
    const auto prompts = session.terminal.prompt_count;
    session.write_key("yes\r");
    constexpr std::size_t budget = 64 * 1024;
    // The reader waits once the queue is full, so output piles up in the shell, not in memory, and each tick
    // feeds at most its budget while reporting that more is waiting.
    bool saw_more = false;
    ASSERT_TRUE(drain_until(
        session,
        [&] {
            EXPECT_LE(session.pty->output().size(), Pty::OUTPUT_QUEUE_CHUNKS);
            const Drained d = session.drain_output(budget);
            saw_more = saw_more || d.more;
            return saw_more;
        },
        std::chrono::seconds(60), budget));
    // A shell that spawns the program and only then hands it the terminal (fish) would take an early Ctrl+C
    // itself, so the key goes once the program owns the terminal, as a person's would.
    ASSERT_TRUE(drain_until(
        session,
        [&] {
            const pid_t group = foreground_group(session.shell_pid());
            return group > 0 && group != session.shell_pid();
        },
        std::chrono::seconds(60), budget));
    session.write_key("\x03");
    // Up to a full queue of lines still passes through the emulator before the prompt: generous room,
    // since a sanitised build on a busy machine parses it slowly; a lost Ctrl+C still fails here.
    ASSERT_TRUE(drain_until(
        session, [&] { return session.terminal.prompt_count > prompts; }, std::chrono::seconds(120), budget))
        << testing::screen_text(session.terminal);
    ASSERT_FALSE(session.terminal.boundaries.empty());
    EXPECT_NE(session.terminal.boundaries.back().status.value_or(0), 0);
}

TEST_P(SessionShell, ClosingEndsTheShell) {
    std::optional<TerminalSession> session(start());
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, session->shell_pid(), 0));
    ASSERT_GE(pidfd, 0);
    session.reset();
    EXPECT_TRUE(ends_within(pidfd, std::chrono::seconds(10)));
    ::close(pidfd);
}

INSTANTIATE_TEST_SUITE_P(Shells, SessionShell,
                         ::testing::Values(SessionShellCase{"bash", "/bin/bash"},
                                           SessionShellCase{"zsh", "/usr/bin/zsh"},
                                           SessionShellCase{"fish", "/usr/bin/fish"}),
                         [](const auto& info) { return info.param.name; });

TEST(Session, ShellIgnoringHangupIsKilledAfterTheGrace) {
    const auto home = testing::make_temp_home("stubborn");
    const auto script = home / "stubborn-shell";
    // Ignored signals stay ignored in its children, so the sleep outlives the hang-up too.
    testing::write_text(script, "#!/bin/sh\ntrap '' HUP\necho ready\nwhile :; do sleep 1; done\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::optional<TerminalSession> session(std::in_place, 1, 80, 24, std::nullopt,
                                           testing::shell_options(script.string(), home));
    ASSERT_TRUE(drain_until(*session, [&] { return shows(*session, "ready"); }));
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, session->shell_pid(), 0));
    ASSERT_GE(pidfd, 0);
    session.reset();
    EXPECT_TRUE(ends_within(pidfd, std::chrono::seconds(10)));
    ::close(pidfd);
}

TEST(Session, HugePasteIntoAProgramThatNeverReadsLeavesTheSessionLive) {
    const auto home = testing::make_temp_home("no-reader");
    const auto script = home / "never-reads";
    testing::write_text(script, "#!/bin/sh\necho ready\nwhile :; do sleep 1; done\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TerminalSession session(1, 80, 24, std::nullopt, testing::shell_options(script.string(), home));
    ASSERT_TRUE(drain_until(session, [&] { return shows(session, "ready"); }));
    // The paste is queued up to the input limit and the rest dropped: the call returns at once and the
    // session still takes output.
    session.paste(std::string(Pty::INPUT_QUEUE_BYTES + (8u << 20), 'p'));
    session.terminal.feed("after\r\n");
    session.drain_output(); // the terminal's echo of what fitted in its input buffer
    EXPECT_TRUE(shows(session, "after"));
    EXPECT_FALSE(session.shell_ended());
}

TEST(Session, ShellThatCannotStartSaysSo) {
    const auto home = testing::make_temp_home("missing-shell");
    TerminalSession session(1, 80, 24, std::nullopt, testing::shell_options("/nonexistent/shell", home));
    ASSERT_TRUE(drain_until(session, [&] { return session.shell_ended(); }));
    EXPECT_TRUE(shows(session, "The shell /nonexistent/shell could not be started."))
        << testing::screen_text(session.terminal);
    session.write_key("ignored"); // writes after the end are dropped
    EXPECT_FALSE(session.drain_output().arrived);
}

TEST(Session, ResizeReachesTheShell) {
    const auto home = quiet_home("resize");
    TerminalSession session(1, 80, 24, std::nullopt, testing::shell_options("/bin/bash", home));
    ASSERT_TRUE(
        drain_until(session, [&] { return session.terminal.prompt_count >= 1 && session.terminal.bracketed_paste; }));
    session.resize(100, 30);
    EXPECT_EQ(session.terminal.cols, 100);
    session.write_key("stty size\r");
    ASSERT_TRUE(drain_until(session, [&] { return shows(session, "\n30 100\n"); }))
        << testing::screen_text(session.terminal);
}

// A terminal shows before its shell has started: keys, a paste and a resize made meanwhile reach the shell, in
// order and at the new size, once it arrives.
TEST(Session, WhatIsTypedWhileTheShellStartsReachesItInOrder) {
    const auto home = quiet_home("waiting");
    TerminalSession session = TerminalSession::waiting_for_shell(1, 80, 24);
    EXPECT_TRUE(session.starting());
    EXPECT_FALSE(session.shell_ended());
    session.write_key("echo first\r");
    session.paste("echo second\n");
    session.resize(100, 30);
    session.write_key("stty size\r");
    EXPECT_FALSE(session.drain_output().arrived);

    session.start(Pty::spawn(80, 24, testing::shell_options("/bin/bash", home)));
    EXPECT_FALSE(session.starting());
    ASSERT_TRUE(session.pty);
    ASSERT_TRUE(drain_until(session, [&] { return shows(session, "\n30 100\n"); }))
        << testing::screen_text(session.terminal);
    const std::string screen = testing::screen_text(session.terminal);
    const auto first = screen.find("\nfirst\n");
    const auto second = screen.find("\nsecond\n");
    ASSERT_NE(first, std::string::npos) << screen;
    ASSERT_NE(second, std::string::npos) << screen;
    EXPECT_LT(first, second) << screen;
    EXPECT_LT(second, screen.find("\n30 100\n")) << screen;
}

TEST(Session, AShellThatFailsToStartLeavesItsSentenceAndDropsWhatWasTyped) {
    TerminalSession session = TerminalSession::waiting_for_shell(1, 80, 24);
    session.write_key("echo lost\r");
    session.start(std::unexpected(std::string("The terminal could not be opened: No space left on device.")));
    EXPECT_FALSE(session.starting());
    EXPECT_TRUE(session.shell_ended());
    EXPECT_TRUE(shows(session, "The terminal could not be opened: No space left on device."))
        << testing::screen_text(session.terminal);
    EXPECT_FALSE(shows(session, "lost"));
}

} // namespace
} // namespace term
