// The state a child starts in, checked on real processes through /proc and the pipes themselves.

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using core::process::Child;
using core::process::Stdio;

// A signal-set line of /proc/<pid>/status ("SigBlk", "SigIgn") as a bit set: bit n-1 is signal n.
std::uint64_t signal_set(pid_t pid, const std::string& name) {
    // Works for a thread id as well as a process id. The value is hexadecimal behind a tab, which
    // stoull skips.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << name << " missing for " << pid;
    // All bits set makes the checks that expect a zero bit or an empty set fail too, instead of
    // passing on a line that was not found.
    return ~std::uint64_t{0};
}

std::uint64_t bit(int sig) {
    // Signals count from 1 and bits from 0. SIGUSR1 is 10 on common Linux systems, so it is bit 9,
    // or 0x200. The 64-bit one is needed because real-time signals go beyond 32.
    return std::uint64_t{1} << (sig - 1);
}

// The session, process group and controlling terminal fields of /proc/<pid>/stat.
struct Leadership {
    pid_t group = -1;
    pid_t session = -1;
    int terminal = -1;
};

// The program name in the second field may itself contain blanks and parentheses, so the split
// starts behind the last ")". If the process is gone the line is empty, extraction fails at once
// and the fields keep their -1, which matches no real process.
Leadership leadership(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // After the name in parentheses: state, parent, group, session, terminal.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t parent = -1;
    Leadership out;
    fields >> state >> parent >> out.group >> out.session >> out.terminal;
    return out;
}

std::set<int> open_descriptors(pid_t pid) {
    std::set<int> out;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty set instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        out.insert(std::stoi(entry.path().filename().string()));
    }
    return out;
}

// Polls every 5 ms for up to 10 seconds and returns at the first match, so a quick child costs no
// extra time. The steady clock keeps a change of the system time from stretching or cutting the
// wait.
bool settles_on_descriptors(pid_t pid, const std::set<int>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (open_descriptors(pid) != expected) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(ChildStart, OwnGroupAndOwnSessionMakeTheChildTheirLeader) {
    struct Case {
        bool own_group;
        bool own_session;
        bool leads_group;
        bool leads_session;
    };
    const Leadership ours = leadership(::getpid());
    // A new session also brings a new group, so own_session alone makes the child leader of both.
    // Asking for both is a case of its own because setsid fails in a process that already leads a
    // group.
    for (const Case c : {Case{true, false, true, false}, Case{false, false, false, false},
                         Case{false, true, true, true}, Case{true, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "own group " << c.own_group << ", own session " << c.own_session);
        auto child = Child::start(
            {.program = "sleep", .args = {"30"}, .own_process_group = c.own_group, .own_session = c.own_session}, {});
        ASSERT_TRUE(child) << child.error().message;
        // Read directly after start returns, without waiting: group and session have to be settled
        // by then, or a caller signalling the group could miss the child.
        const Leadership theirs = leadership(child->pid());
        EXPECT_EQ(theirs.group == child->pid(), c.leads_group);
        EXPECT_EQ(theirs.session == child->pid(), c.leads_session);
        if (!c.leads_group) {
            EXPECT_EQ(theirs.group, ours.group);
        }
        if (c.leads_session) {
            EXPECT_EQ(theirs.terminal, 0) << "a new session has no controlling terminal";
        } else {
            EXPECT_EQ(theirs.session, ours.session);
        }
    }
}

// A child given a terminal leads a session whose controlling terminal it is, reads and writes it on 0 to 2, and
// gets every signal at its default, also one ignored here that the other starts pass on.
TEST(ChildStart, AControllingTerminalIsTheChildsSessionTerminalAndItsStandardStreams) {
    // O_NOCTTY keeps the terminal from becoming the test's own, and O_CLOEXEC keeps the master out
    // of the child, where it would show up as an extra descriptor.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    char name[128];
    ASSERT_EQ(::grantpt(master), 0);
    // The other side of the pair can be opened only after it is unlocked, so this has to come
    // before the child is started.
    ASSERT_EQ(::unlockpt(master), 0);
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    struct stat terminal {};
    ASSERT_EQ(::stat(name, &terminal), 0);

    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, so without a reset the child would inherit this
    // one. The old action is put back right after the start, before an assertion can leave the
    // test.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGTTOU, &ignore, &saved), 0);
    auto child = Child::start({.program = "sleep", .args = {"30"}, .controlling_terminal = name}, {});
    ::sigaction(SIGTTOU, &saved, nullptr);
    ASSERT_TRUE(child) << child.error().message;

    const Leadership theirs = leadership(child->pid());
    EXPECT_EQ(theirs.session, child->pid());
    EXPECT_EQ(theirs.group, child->pid());
    // The terminal field in /proc is a device number, so it is compared with the device number of
    // the terminal file and not with its name.
    EXPECT_EQ(static_cast<dev_t>(theirs.terminal), terminal.st_rdev);
    for (int fd : {0, 1, 2}) {
        std::error_code error;
        // Each entry in the fd folder is a link to the open file. With the error argument a
        // missing descriptor gives an empty path, which fails the comparison without an exception.
        EXPECT_EQ(
            std::filesystem::read_symlink("/proc/" + std::to_string(child->pid()) + "/fd/" + std::to_string(fd), error),
            std::filesystem::path(name))
            << "descriptor " << fd;
    }
    // The child's loader opens its libraries on descriptor 3 for a moment, so wait for it to be done with them.
    EXPECT_TRUE(settles_on_descriptors(child->pid(), {0, 1, 2}));
    EXPECT_EQ(signal_set(child->pid(), "SigIgn") & bit(SIGTTOU), 0U);
    // The child is stopped while the master is still open; closing that first would hang up its
    // terminal.
    child->stop();
    ::close(master);
}

// Signals blocked in the starting thread and signals the process ignores are not passed on.
class SignalStateInParent : public ::testing::Test {
  protected:
    // SIGHUP is in both lists, so one signal is blocked and ignored at the same time and both
    // states have to be undone for it.
    static constexpr int blocked[] = {SIGUSR1, SIGHUP, SIGTERM};
    static constexpr int ignored[] = {SIGUSR2, SIGHUP, SIGINT};

    void SetUp() override {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : blocked) {
            sigaddset(&set, sig);
        }
        // Adds to the current mask and keeps the previous one for TearDown. The mask belongs to
        // this thread, and a child inherits it from the thread that starts it.
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &saved_mask_), 0);
        for (std::size_t i = 0; i < std::size(ignored); ++i) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            // Actions apply to the whole process, unlike the mask. Each old action is stored at
            // the index of its signal, which is how TearDown finds it again.
            ASSERT_EQ(::sigaction(ignored[i], &ignore, &saved_actions_[i]), 0);
        }
    }
    void TearDown() override {
        // Testing before decrementing visits 2, 1, 0 and then stops. An unsigned index compared
        // with i >= 0 would never end.
        for (std::size_t i = std::size(ignored); i-- > 0;) {
            ::sigaction(ignored[i], &saved_actions_[i], nullptr);
        }
        pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    }

  private:
    sigset_t saved_mask_{};
    struct sigaction saved_actions_[std::size(ignored)]{};
};

TEST_F(SignalStateInParent, TheChildStartsWithNothingBlockedAndTheDefaults) {
    // Make sure the parent's state is what the test claims, so a pass means something.
    ASSERT_NE(signal_set(::gettid(), "SigBlk") & bit(SIGUSR1), 0U);

    // Both settings are tried, so the signal reset cannot depend on whether a group was asked for.
    for (const bool own_group : {false, true}) {
        auto child = Child::start({.program = "sleep", .args = {"30"}, .own_process_group = own_group}, {});
        ASSERT_TRUE(child) << child.error().message;
        EXPECT_EQ(signal_set(child->pid(), "SigBlk"), 0U) << "own group " << own_group;
        const std::uint64_t ignored_in_child = signal_set(child->pid(), "SigIgn");
        for (int sig : ignored) {
            EXPECT_EQ(ignored_in_child & bit(sig), 0U) << "signal " << sig << " still ignored";
        }
    }
}

TEST(ChildStart, SigpipeEndsAChildWritingToAClosedPipe) {
    auto child = Child::start({.program = "yes"}, {.out = Stdio::Pipe});
    ASSERT_TRUE(child) << child.error().message;
    // Starting a child makes our own writes to a closed pipe fail with EPIPE; the child's still end it.
    struct sigaction ours {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &ours), 0);
    // The child would inherit exactly this state. With SIGPIPE ignored, yes would get a write
    // error and exit normally instead of ending by the signal.
    ASSERT_EQ(ours.sa_handler, SIG_IGN);
    // Closes the reading end. yes writes without end, so its next write, or one already waiting on
    // a full pipe, raises SIGPIPE.
    child->stdout_pipe().reset();
    EXPECT_EQ(child->wait().signal, SIGPIPE);
}

TEST(ChildStart, PipesHoldTheSizeAskedFor) {
    // 262,144 bytes. Linux rounds pipe sizes up to a power of two in pages, so only a size like
    // this can be compared exactly.
    constexpr int size = 1 << 18;
    auto child = Child::start({.program = "cat"},
                              {.in = Stdio::Pipe, .out = Stdio::Pipe, .err = Stdio::Pipe, .pipe_size = size});
    ASSERT_TRUE(child) << child.error().message;
    for (core::UniqueFd* pipe : {&child->stdin_pipe(), &child->stdout_pipe(), &child->stderr_pipe()}) {
        EXPECT_EQ(::fcntl(pipe->get(), F_GETPIPE_SZ), size);
    }

    auto plain = Child::start({.program = "cat"}, {.in = Stdio::Pipe, .out = Stdio::Pipe});
    ASSERT_TRUE(plain);
    // The plain pipe shows that the size above came from the request and is not simply the
    // system's default.
    EXPECT_NE(::fcntl(plain->stdout_pipe().get(), F_GETPIPE_SZ), size);
}

TEST(ChildStart, AReleasedChildOutlivesItsHandleAndIsReapedByTheCaller) {
    core::process::ReleasedChild released;
    {
        auto child = Child::start({.program = "cat"}, {.in = Stdio::Pipe, .out = Stdio::Pipe});
        ASSERT_TRUE(child) << child.error().message;
        // The process id and the pipe ends move to the released value, which lives outside the
        // block. The handle is left with -1 and closed pipes, so its destruction at the end of the
        // block has nothing to act on.
        released = child->release();
        EXPECT_EQ(child->pid(), -1);
        EXPECT_FALSE(child->stdin_pipe().valid());
    }
    ASSERT_GT(released.pid, 0);
    ASSERT_EQ(::write(released.in.get(), "ping\n", 5), 5);
    // Eight zeroed bytes leave a terminator behind the five that are read, which the string
    // comparison needs.
    char buffer[8] = {};
    ASSERT_EQ(::read(released.out.get(), buffer, 5), 5);
    EXPECT_STREQ(buffer, "ping\n");
    // cat runs until its input ends, so this has to happen before the wait, which would otherwise
    // block for good.
    released.in.reset();
    int raw = 0;
    // waitpid returns this id only if nobody has collected the child before, which shows that
    // reaping was left to the caller.
    ASSERT_EQ(::waitpid(released.pid, &raw, 0), released.pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
}

} // namespace
