#pragma once

#include <core/process.hpp>

namespace core::process::detail {

struct Spawned {
    pid_t pid = -1;
    UniqueFd in, out, err; // the parent's ends of the pipes asked for
};

std::expected<Spawned, Error> spawn(const Command& command, ChildStdio stdio);

ExitStatus status_from_wait(int raw);

// Writes to a child whose reading end closed must fail with EPIPE rather than end our process.
void ignore_sigpipe_once();

} // namespace core::process::detail
