#pragma once

// Starting one read helper: the executable with the helper flag, standard input and output
// piped, standard error inherited, in a new process group of its own. The caller owns the process
// and both descriptors.

#include <expected>
#include <string>

#include <sys/types.h>

namespace editor::fs_agent {

struct StartedHelper {
    pid_t pid = -1;
    int stdin_fd = -1;  // the helper's standard input, for writing
    int stdout_fd = -1; // the helper's standard output, for reading
};

// The error number when the process could not be started.
std::expected<StartedHelper, int> start_helper_process(const std::string& executable, const std::string& scratch);

} // namespace editor::fs_agent
