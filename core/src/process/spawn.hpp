#pragma once

#include <core/process.hpp>

namespace core::process::detail {

struct Spawned {
    pid_t pid = -1;
    UniqueFd in, out, err; // the parent's ends of the pipes asked for
};

std::expected<Spawned, Error> spawn(const Command& command, ChildStdio stdio);

// Whether the child leads a process group of its own, which is then signalled as a whole.
inline bool leads_group(const Command& command) {
    return command.own_process_group || command.own_session || command.controlling_terminal.has_value();
}

ExitStatus status_from_wait(int raw);

// Writes to a child whose reading end closed must fail with EPIPE rather than end our process.
void ignore_sigpipe_once();

} // namespace core::process::detail
