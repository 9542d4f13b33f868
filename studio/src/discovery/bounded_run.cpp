#include <studio/discovery/bounded_run.hpp>

#include <core/process_drain.hpp>
#include <core/try.hpp>

namespace studio::discovery {

std::expected<BoundedOutput, core::process::Error> run_bounded(core::process::Command command, std::size_t cap) {
    const auto limit = command.timeout.value_or(std::chrono::seconds(20));
    command.own_process_group = true;
    auto child = TAMLORE_TRY(core::process::Child::start(
        command,
        {.in = core::process::Stdio::Null, .out = core::process::Stdio::Pipe, .err = core::process::Stdio::Pipe}));
    BoundedOutput result;
    const auto keep = [cap](std::string& kept) {
        return [&kept, cap](std::string_view chunk) {
            const std::size_t room = cap > kept.size() ? cap - kept.size() : 0;
            kept.append(chunk.substr(0, std::min(room, chunk.size())));
            return true;
        };
    };
    core::process::Drain how{.out = keep(result.out), .err = keep(result.err)};
    how.deadline = std::chrono::steady_clock::now() + limit;
    // A child that has ended but left something in its group holding the pipes is not waited for long.
    how.after_exit = std::chrono::milliseconds(200);
    auto drained = core::process::drain(child, how);
    result.timed_out = drained && drained->end == core::process::Drained::End::TimedOut;
    // Whatever the child left running in its group ends with it.
    result.status = child.stop(std::chrono::milliseconds(0));
    return result;
}

} // namespace studio::discovery
