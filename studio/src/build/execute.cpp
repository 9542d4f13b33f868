#include <studio/build/build_service.hpp>

#include <run/io.hpp>
#include <run/text.hpp>

#include <core/process.hpp>
#include <core/process_drain.hpp>
#include <core/utf8.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fmt/format.h>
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

// The tool's standard streams as they fill, keeping at most the cap between them.
struct Capture {
    std::string kept[2];
    std::size_t cap = 0;
    bool cut = false;

    core::process::Sink into(int index) {
        return [this, index](std::string_view chunk) {
            const auto room = cap - std::min(cap, kept[0].size() + kept[1].size());
            const auto take = std::min(room, chunk.size());
            kept[index].append(chunk.substr(0, take));
            cut = cut || take < chunk.size();
            return true;
        };
    }
};

} // namespace

void cancel(const ChildCell& child) {
    if (const auto pid = child->exchange(cancelled_mark); pid > 0)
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
    // A canceller that came before the tool started left its mark in the cell: the tool is stopped at once.
    if (std::int32_t none = 0; !child->compare_exchange_strong(none, pid))
        ::kill(-pid, SIGTERM);

    Capture capture;
    capture.cap = limits.output_cap;
    const auto draining = [&] {
        return core::process::Drain{.out = capture.into(0), .err = capture.into(1), .after_exit = limits.drain_grace};
    };
    using End = core::process::Drained::End;

    bool timed_out = false;
    auto running = draining();
    running.deadline = Clock::now() + limits.time_limit;
    running.cancelled = [&] { return child->load() <= 0; }; // a canceller took the number and sent SIGTERM
    auto drained = core::process::drain(tool, running);
    if (drained && drained->end == End::TimedOut) {
        timed_out = true;
        cancel(child);
    }
    if (drained && (drained->end == End::TimedOut || drained->end == End::Cancelled)) {
        auto stopping = draining();
        stopping.deadline = Clock::now() + limits.kill_grace;
        // A stopped build leaves nothing behind: what the tool started and what ignored SIGTERM ends with it.
        // The unreaped leader still holds the group's number, so no other group can be hit.
        stopping.on_exit = [pid] { ::kill(-pid, SIGKILL); };
        drained = core::process::drain(tool, stopping);
        if (drained && drained->end == End::TimedOut) {
            ::kill(-pid, SIGKILL);
            drained = core::process::drain(tool, draining());
        }
    }
    int wait_error = 0;
    if (!drained) {
        wait_error = drained.error().code;
        ::kill(-pid, SIGKILL);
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
