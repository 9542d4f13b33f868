#include <core/process_wait.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace core::process {
namespace {

// Reads what the pipe holds now, keeping at most `keep` bytes in all; false once the pipe is closed.
bool read_errors_now(int fd, std::string& kept, std::size_t keep) {
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const std::size_t room = keep - std::min(kept.size(), keep);
            kept.append(buffer, std::min(static_cast<std::size_t>(got), room));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

std::expected<Answer, Error> wait_reading_errors(Child& child, std::chrono::milliseconds limit, std::size_t keep) {
    using Clock = std::chrono::steady_clock;
    Answer answer;
    const int fd = child.stderr_pipe().get();
    bool open = fd >= 0;
    if (open) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // The process descriptor is readable once the child ends. Through syscall: glibc 2.36 declares
    // pidfd_open without C linkage for C++.
    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    const auto deadline = Clock::now() + limit;
    while (!(answer.status = child.try_wait())) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return answer;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // Without a process descriptor the end is seen within a short slice.
        const int wait_ms = static_cast<int>(std::clamp<long long>(left, 0, ended ? 60'000 : 20));
        pollfd watched[2];
        nfds_t count = 0;
        if (ended) {
            watched[count++] = pollfd{ended.get(), POLLIN, 0};
        }
        if (open) {
            watched[count++] = pollfd{fd, POLLIN, 0};
        }
        const int ready = ::poll(watched, count, wait_ms);
        if (ready < 0 && errno != EINTR) {
            const int code = errno;
            return std::unexpected(Error{std::string("cannot wait for the child: ") + std::strerror(code), code});
        }
        if (open && ready > 0 && watched[count - 1].revents != 0) {
            open = read_errors_now(fd, answer.err, keep);
        }
    }
    if (open) {
        read_errors_now(fd, answer.err, keep); // what it wrote just before it ended
    }
    return answer;
}

} // namespace core::process
