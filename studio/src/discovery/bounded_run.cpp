#include <studio/discovery/bounded_run.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace studio::discovery {
namespace {

// Reads what is there; false at end of file or on an error.
bool drain_into(core::UniqueFd& fd, std::string& kept, std::size_t cap) {
    char buffer[16384];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0) {
        fd.reset();
        return false;
    }
    std::size_t room = cap > kept.size() ? cap - kept.size() : 0;
    kept.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    return true;
}

} // namespace

std::expected<BoundedOutput, core::process::Error> run_bounded(core::process::Command command, std::size_t cap) {
    using clock = std::chrono::steady_clock;
    const auto limit = command.timeout.value_or(std::chrono::seconds(20));
    command.own_process_group = true;
    auto child = core::process::Child::start(
        command,
        {.in = core::process::Stdio::Null, .out = core::process::Stdio::Pipe, .err = core::process::Stdio::Pipe});
    if (!child)
        return std::unexpected(child.error());
    BoundedOutput result;
    const auto deadline = clock::now() + limit;
    std::optional<clock::time_point> exited_at;
    while (true) {
        pollfd fds[2];
        nfds_t count = 0;
        core::UniqueFd* owners[2];
        std::string* sinks[2];
        if (child->stdout_pipe().get() >= 0) {
            fds[count] = {child->stdout_pipe().get(), POLLIN, 0};
            owners[count] = &child->stdout_pipe();
            sinks[count++] = &result.out;
        }
        if (child->stderr_pipe().get() >= 0) {
            fds[count] = {child->stderr_pipe().get(), POLLIN, 0};
            owners[count] = &child->stderr_pipe();
            sinks[count++] = &result.err;
        }
        auto status = child->try_wait();
        if (status && !exited_at)
            exited_at = clock::now();
        // A child that has ended but left something in its group holding the pipes is not waited for long.
        bool lingering = exited_at && clock::now() - *exited_at > std::chrono::milliseconds(200);
        if ((status && count == 0) || lingering) {
            result.status = child->stop(std::chrono::milliseconds(0));
            return result;
        }
        if (clock::now() >= deadline) {
            result.timed_out = true;
            result.status = child->stop(std::chrono::milliseconds(0));
            return result;
        }
        int wait_ms = 20;
        if (count == 0) {
            ::usleep(5000);
            continue;
        }
        if (::poll(fds, count, wait_ms) > 0) {
            for (nfds_t i = 0; i < count; ++i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    drain_into(*owners[i], *sinks[i], cap);
        }
    }
}

} // namespace studio::discovery
