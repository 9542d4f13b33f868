/*
 * Moves a child's output from its pipes into sinks while watching for the child's end, a deadline
 * and a cancel request, all in one poll loop on the calling thread. Each turn of drain first
 * settles whether it can return, then works out when it must wake next, and then polls and reads a
 * bounded amount. The child's end is noticed without reaping it, so the caller still has to
 * collect the status. read_within is a separate helper that makes one read under a deadline.
 */
#include <core/process_drain.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core::process {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the child has ended, leaving it unreaped so that its number cannot be taken by another yet.
bool has_ended(pid_t pid) {
    // Zeroed because waitid with WNOHANG succeeds even when nothing has ended; si_pid then stays 0
    // and differs from pid.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true; // already reaped
        }
    }
    return info.si_pid == pid;
}

// Turns a wake time into a poll timeout, with -1 for no limit. It rounds up, so 0.2 ms becomes 1
// and the loop does not spin, and it caps at a minute: 90 s left polls for 60 s, and the next turn
// covers the remaining 30 s.
int wait_ms(std::optional<Clock::time_point> wake, Clock::time_point now) {
    if (!wake) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a, Clock::time_point b) {
    return a ? std::min(*a, b) : b;
}

// Borrows the descriptor from the Child and the sink from the Drain. Resetting fd through this
// pointer closes the child's own pipe member, which is how drain later sees it as closed.
struct Pipe {
    UniqueFd* fd;
    const Sink* sink;
};

enum class Read { More, Closed, Refused };

// Reads what the pipe holds now (a bounded amount, so that a fast writer cannot hold the drain).
Read read_now(UniqueFd& fd, const Sink& sink) {
    char buffer[65536];
    // At most 16 reads of 64 KiB, thus 1 MiB a call. After that More sends the caller round its
    // loop, where deadline and cancellation are checked before the rest is read.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0) {
            if (!sink(std::string_view(buffer, static_cast<std::size_t>(got)))) {
                return Read::Refused;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Read::More;
        }
        // End of file and any other read error are treated alike: the pipe is closed and not
        // polled again.
        fd.reset();
        return Read::Closed;
    }
    return Read::More;
}

} // namespace

std::expected<Drained, Error> drain(Child& child, const Drain& how) {
    Pipe pipes[2];
    std::size_t count = 0;
    if (how.out && child.stdout_pipe()) {
        pipes[count++] = Pipe{&child.stdout_pipe(), &how.out};
    }
    if (how.err && child.stderr_pipe()) {
        pipes[count++] = Pipe{&child.stderr_pipe(), &how.err};
    }
    // read_now reads until EAGAIN, so on a blocking pipe it would hang once the pipe was empty.
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = pipes[i].fd->get();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // The process descriptor is readable once the child ends. Through syscall: glibc 2.36 declares
    // pidfd_open without C linkage for C++.
    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    std::optional<Clock::time_point> exited_at;
    while (true) {
        const auto now = Clock::now();
        // Taken at most once, as exited_at is set here and not cleared; on_exit therefore runs a
        // single time.
        if (!exited_at && has_ended(child.pid())) {
            exited_at = now;
            if (how.on_exit) {
                how.on_exit();
            }
        }
        const bool open = std::any_of(pipes, pipes + count, [](const Pipe& pipe) { return bool(*pipe.fd); });
        std::optional<Clock::time_point> wake;
        // Once the child has ended, open pipes may still be held by processes it started. With
        // after_exit they get that much longer and the deadline no longer counts; without it the
        // deadline applies, and with neither the loop runs until the pipes close. Cancellation is
        // not asked for any more.
        if (exited_at) {
            if (!open || (how.after_exit && now >= *exited_at + *how.after_exit)) {
                return Drained{Drained::End::Finished, true};
            }
            if (!how.after_exit && how.deadline && now >= *how.deadline) {
                return Drained{Drained::End::TimedOut, true};
            }
            wake = how.after_exit ? std::optional(*exited_at + *how.after_exit) : how.deadline;
        } else {
            if (how.deadline && now >= *how.deadline) {
                return Drained{Drained::End::TimedOut, false};
            }
            if (how.cancelled && how.cancelled()) {
                return Drained{Drained::End::Cancelled, false};
            }
            wake = how.deadline;
            if (how.cancelled) {
                // No descriptor signals a cancel request, so the callback is asked at least every
                // 100 ms or so.
                wake = earliest(wake, now + std::chrono::milliseconds(100));
            }
            // Without a process descriptor the end is seen within a short slice.
            if (!ended) {
                wake = earliest(wake, now + std::chrono::milliseconds(10));
            }
        }
        pollfd watched[3];
        nfds_t watching = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // A closed pipe keeps its slot with -1, which poll skips. That keeps watched[i]
            // matched to pipes[i] in the loop below.
            watched[watching++] = pollfd{*pipes[i].fd ? pipes[i].fd->get() : -1, POLLIN, 0};
        }
        // The process descriptor stays readable after the end, so polling it further would make
        // each poll return at once.
        if (!exited_at && ended) {
            watched[watching++] = pollfd{ended.get(), POLLIN, 0};
        }
        const int ready = ::poll(watched, watching, wait_ms(wake, now));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            const int code = errno;
            return std::unexpected(Error{std::string("cannot wait for the child: ") + std::strerror(code), code});
        }
        for (std::size_t i = 0; i < count && ready > 0; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            if (read_now(*pipes[i].fd, *pipes[i].sink) == Read::Refused) {
                return Drained{Drained::End::Stopped, exited_at.has_value()};
            }
        }
    }
}

// An empty optional means the time ran out, 0 means end of file, and an error carries errno. A
// deadline already past still polls once with a zero timeout, so waiting data is returned.
std::expected<std::optional<std::size_t>, int> read_within(int fd, std::span<char> buffer,
                                                           std::chrono::steady_clock::time_point deadline) {
    while (true) {
        pollfd watched{fd, POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(&watched, 1, static_cast<int>(std::clamp<long long>(left, 0, 1'000'000)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return std::unexpected(errno);
        }
        if (ready == 0) {
            return std::nullopt;
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(errno);
        }
        return static_cast<std::size_t>(got);
    }
}

} // namespace core::process
