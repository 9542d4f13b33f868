#include "helper_process.hpp"

#include <editor/fs_agent/scratch.hpp>
#include <editor/fs_agent/server.hpp>

#include <core/process.hpp>

namespace editor::fs_agent {

std::expected<StartedHelper, int> start_helper_process(const std::string& executable, const std::string& scratch) {
    // The supervisor blocks SIGPIPE for itself; the helper starts with a clean signal state, which
    // every child gets.
    core::process::Command command{
        .program = executable, .args = {std::string(helper_flag)}, .own_process_group = true};
    command.env[std::string(scratch::environment_variable)] = scratch;
    // A larger pipe carries a big reply in far fewer steps.
    const core::process::ChildStdio stdio{.in = core::process::Stdio::Pipe,
                                          .out = core::process::Stdio::Pipe,
                                          .err = core::process::Stdio::Inherit,
                                          .pipe_size = 1 << 20};
    auto child = core::process::Child::start(command, stdio);
    if (!child) {
        return std::unexpected(child.error().code);
    }
    // The supervisor signals and reaps the helper's group itself.
    auto released = child->release();
    return StartedHelper{released.pid, released.in.release(), released.out.release()};
}

} // namespace editor::fs_agent
