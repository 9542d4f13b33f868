#include <studio/build/build_service.hpp>

#include <run/io.hpp>
#include <run/text.hpp>

#include <core/process.hpp>
#include <core/utf8.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace studio::build {

namespace {

using Clock = std::chrono::steady_clock;

std::string system_error_text(int code) {
    return ::run::io::error_text(std::error_code(code, std::system_category()));
}

// The exit status as the system renders it: "exit status: 1", "signal: 9 (SIGKILL)".
std::string exit_text(const core::process::ExitStatus& status) {
    if (status.code)
        return fmt::format("exit status: {}", *status.code);
    if (status.signal) {
        const char* name = ::sigabbrev_np(*status.signal);
        if (name)
            return fmt::format("signal: {} (SIG{})", *status.signal, name);
        return fmt::format("signal: {}", *status.signal);
    }
    return "an unknown status";
}

// The tool's standard streams, read as they fill, keeping at most the cap between them.
struct Capture {
    core::UniqueFd fds[2];
    std::string kept[2];
    std::size_t cap = 0;
    bool cut = false;

    bool open() const { return fds[0] || fds[1]; }

    void drain(int index) {
        char buffer[65536];
        while (fds[index]) {
            const auto got = ::read(fds[index].get(), buffer, sizeof buffer);
            if (got > 0) {
                const auto room = cap - std::min(cap, kept[0].size() + kept[1].size());
                const auto take = std::min(room, static_cast<std::size_t>(got));
                kept[index].append(buffer, take);
                cut = cut || take < static_cast<std::size_t>(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return;
            fds[index].reset();
        }
    }
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Whether the child has ended, leaving it unreaped so its number cannot be reused yet.
bool has_exited(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR)
            return true;
    }
    return info.si_pid == pid;
}

} // namespace

void cancel(const ChildCell& child) {
    if (const auto pid = child->exchange(0); pid > 0)
        ::kill(-pid, SIGTERM);
}

Outcome execute(const ::run::ProcessPlan& plan, const ChildCell& child, const RunLimits& limits) {
    core::process::Command command;
    command.program = plan.program;
    command.args = plan.args;
    if (!plan.cwd.empty())
        command.cwd = std::filesystem::path(plan.cwd);
    for (const auto& [name, value] : plan.env)
        command.env[name] = value;
    command.own_process_group = true;
    auto started = core::process::Child::start(
        command, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Pipe});
    if (!started)
        return {fmt::format("failed to start {}: {}", plan.program,
                            started.error().code ? system_error_text(started.error().code) : started.error().message),
                false, std::nullopt};
    auto& tool = *started;
    const pid_t pid = tool.pid();
    child->store(pid);

    Capture capture;
    capture.cap = limits.output_cap;
    capture.fds[0] = std::move(tool.stdout_pipe());
    capture.fds[1] = std::move(tool.stderr_pipe());
    for (auto& fd : capture.fds)
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    core::UniqueFd exit_signal(open_pidfd(pid));

    const auto deadline = Clock::now() + limits.time_limit;
    std::optional<Clock::time_point> terminated;
    std::optional<Clock::time_point> exited;
    bool killed = false;
    bool timed_out = false;
    int wait_error = 0;
    while (true) {
        const auto now = Clock::now();
        if (!exited) {
            if (!terminated && child->load() == 0)
                terminated = now; // a canceller took the number and sent SIGTERM
            if (!terminated && now >= deadline) {
                timed_out = true;
                cancel(child);
                terminated = now;
            }
            if (terminated && !killed && now >= *terminated + limits.kill_grace) {
                ::kill(-pid, SIGKILL);
                killed = true;
            }
        }
        if (exited && (!capture.open() || now >= *exited + limits.drain_grace))
            break;

        // Sleep until a stream or the exit wakes us, or the next moment something must be decided.
        auto wake = exited ? *exited + limits.drain_grace : now + std::chrono::milliseconds(100);
        if (!exited && !terminated)
            wake = std::min(wake, deadline);
        if (!exited && terminated && !killed)
            wake = std::min(wake, *terminated + limits.kill_grace);
        if (!exited && !exit_signal)
            wake = std::min(wake, now + std::chrono::milliseconds(10));
        pollfd watched[3];
        int indexes[3];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i) {
            if (capture.fds[i]) {
                watched[count] = {capture.fds[i].get(), POLLIN, 0};
                indexes[count++] = i;
            }
        }
        if (!exited && exit_signal) {
            watched[count] = {exit_signal.get(), POLLIN, 0};
            indexes[count++] = 2;
        }
        const auto wait_ms =
            std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration::zero())).count();
        const int ready = ::poll(watched, count, static_cast<int>(wait_ms));
        if (ready < 0 && errno != EINTR) {
            wait_error = errno;
            ::kill(-pid, SIGKILL);
            break;
        }
        for (nfds_t i = 0; i < count && ready > 0; ++i) {
            if (watched[i].revents == 0)
                continue;
            if (indexes[i] < 2)
                capture.drain(indexes[i]);
        }
        if (!exited && has_exited(pid)) {
            exited = Clock::now();
            // A stopped build leaves nothing behind: what the tool started and what ignored SIGTERM ends with
            // it. The unreaped leader still holds the group's number, so no other group can be hit.
            if (terminated && !killed) {
                ::kill(-pid, SIGKILL);
                killed = true;
            }
        }
    }
    // The number is given up before the child is reaped, so a canceller never signals a reused group.
    child->store(0);
    const auto status = tool.wait();

    Outcome outcome;
    if (wait_error != 0)
        return {fmt::format("{} did not finish: {}", plan.program, system_error_text(wait_error)), false, std::nullopt};
    outcome.output = core::utf8::to_lossy(capture.kept[0]) + core::utf8::to_lossy(capture.kept[1]);
    if (capture.cut)
        outcome.output += fmt::format("\n[Studio kept the first {} bytes of the tool's output]\n", limits.output_cap);
    outcome.success = status.success() && !timed_out;
    if (!outcome.success && ::run::text::is_blank(outcome.output))
        outcome.output = fmt::format("{} exited with {} and no output", plan.program, exit_text(status));
    if (timed_out) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limits.time_limit).count();
        outcome.stopped =
            minutes > 0
                ? fmt::format("{} ran longer than {} minutes and was stopped", plan.program, minutes)
                : fmt::format("{} ran longer than {} ms and was stopped", plan.program, limits.time_limit.count());
    }
    return outcome;
}

} // namespace studio::build
