#include "process/spawn.hpp"
#include <core/try.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core::process {
namespace {

using Clock = std::chrono::steady_clock;

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; answers false at the end of the stream.
bool read_some(UniqueFd& fd, std::string& into) {
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return true;
        }
        fd.reset();
        return false;
    }
}

ExitStatus reap(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return detail::status_from_wait(raw);
}

} // namespace

std::expected<Output, Error> run(const Command& command) {
    ChildStdio stdio{command.stdin_data ? Stdio::Pipe : Stdio::Null, Stdio::Pipe, Stdio::Pipe};
    auto spawned = TAMLORE_TRY(detail::spawn(command, stdio));
    Output output;
    std::string_view pending = command.stdin_data ? std::string_view(*command.stdin_data) : std::string_view();
    for (UniqueFd* fd : {&spawned.in, &spawned.out, &spawned.err}) {
        if (*fd) {
            set_nonblocking(fd->get());
        }
    }
    if (spawned.in && pending.empty()) {
        spawned.in.reset();
    }
    const auto deadline = command.timeout ? std::optional(Clock::now() + *command.timeout) : std::nullopt;

    while (spawned.out || spawned.err) {
        pollfd fds[3];
        nfds_t count = 0;
        auto add = [&](UniqueFd& fd, short events) {
            if (fd) {
                fds[count++] = pollfd{fd.get(), events, 0};
            }
        };
        add(spawned.out, POLLIN);
        add(spawned.err, POLLIN);
        add(spawned.in, POLLOUT);
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                output.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(left, 60'000));
        }
        int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) {
                continue;
            }
            if (spawned.out && fds[k].fd == spawned.out.get()) {
                read_some(spawned.out, output.out);
            } else if (spawned.err && fds[k].fd == spawned.err.get()) {
                read_some(spawned.err, output.err);
            } else if (spawned.in && fds[k].fd == spawned.in.get()) {
                ssize_t n = ::write(spawned.in.get(), pending.data(), pending.size());
                if (n > 0) {
                    pending.remove_prefix(static_cast<std::size_t>(n));
                }
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) {
                    spawned.in.reset();
                }
            }
        }
    }
    if (output.timed_out) {
        ::kill(detail::leads_group(command) ? -spawned.pid : spawned.pid, SIGKILL);
    }
    spawned.in.reset();
    output.status = reap(spawned.pid);
    return output;
}

} // namespace core::process
