/*
 * Owns one child process: its pid, the parent's ends of its pipes and, once reaped, its exit
 * status. start fills these from detail::spawn, and the later steps go by pid_ and status_: a pid
 * above zero with no status means the child still has to be reaped. Destruction and move
 * assignment kill and reap such a child through stop, while release hands the pid and pipes to the
 * caller, who must then do the reaping.
 */
#include "process/spawn.hpp"
#include <core/try.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace core::process {

std::expected<Child, Error> Child::start(const Command& command, ChildStdio stdio) {
    auto spawned = TAMLORE_TRY(detail::spawn(command, stdio));
    Child child;
    child.pid_ = spawned.pid;
    child.group_ = detail::leads_group(command);
    child.in_ = std::move(spawned.in);
    child.out_ = std::move(spawned.out);
    child.err_ = std::move(spawned.err);
    return child;
}

// The source is left with pid -1, so its destructor neither signals nor reaps the child that moved
// here.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), group_(other.group_), status_(other.status_), in_(std::move(other.in_)),
      out_(std::move(other.out_)), err_(std::move(other.err_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && !status_) {
            stop(std::chrono::milliseconds(0));
        }
        pid_ = std::exchange(other.pid_, -1);
        group_ = other.group_;
        status_ = other.status_;
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
    }
    return *this;
}

Child::~Child() {
    if (pid_ > 0 && !status_) {
        stop(std::chrono::milliseconds(0));
    }
}

// A negative pid makes kill address a whole process group: a leader with pid 500 is signalled as
// -500. The guard is needed because -1 would reach every process we may signal.
void Child::signal_all(int sig) const {
    if (pid_ <= 0) {
        return;
    }
    ::kill(group_ ? -pid_ : pid_, sig);
}

// The status is stored on the first successful reap, and later calls return it without asking the
// kernel again, since the number may belong to another process by then.
std::optional<ExitStatus> Child::try_wait() {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        status_ = detail::status_from_wait(raw);
    }
    return status_;
}

ExitStatus Child::wait() {
    if (status_ || pid_ <= 0) {
        return status_.value_or(ExitStatus{});
    }
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = detail::status_from_wait(raw);
    return *status_;
}

std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds limit) {
    if (try_wait() || pid_ <= 0) {
        return status_;
    }
    // The process descriptor becomes readable when the child ends, so the wait needs no polling.
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
    UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!handle) {
        return std::nullopt;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Rounded up, so 0.3 ms left polls for 1 ms instead of spinning with a zero timeout. The
        // clamp cuts long waits into slices of a minute, and the loop works out the rest afresh.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{handle.get(), POLLIN, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != 0 || left.count() <= 0) {
            return try_wait();
        }
    }
}

ReleasedChild Child::release() {
    ReleasedChild released;
    released.pid = std::exchange(pid_, -1);
    released.in = std::move(in_);
    released.out = std::move(out_);
    released.err = std::move(err_);
    return released;
}

// Tries in order: already ended, closed stdin with SIGTERM for the length of grace, then SIGKILL.
// A grace of zero skips SIGTERM altogether.
ExitStatus Child::stop(std::chrono::milliseconds grace) {
    if (try_wait()) {
        // The leader is gone; whatever it left in its group goes too.
        if (group_) {
            signal_all(SIGKILL);
        }
        return *status_;
    }
    // A child that reads its input to the end sees end of file and may finish by itself within the
    // grace.
    in_.reset();
    if (grace.count() > 0) {
        signal_all(SIGTERM);
        const auto until = std::chrono::steady_clock::now() + grace;
        while (std::chrono::steady_clock::now() < until) {
            if (try_wait()) {
                if (group_) {
                    signal_all(SIGKILL);
                }
                return *status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    signal_all(SIGKILL);
    return wait();
}

} // namespace core::process
