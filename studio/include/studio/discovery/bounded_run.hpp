#pragma once

// Runs a program that may hang or flood: output is drained while it runs and kept only up to a cap, and at
// the time limit its whole process group is killed.

#include <core/process.hpp>
#include <core/temp_folder.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace studio::discovery {

struct BoundedOutput {
    core::process::ExitStatus status;
    bool timed_out = false;
    std::string out;
    std::string err;
};

inline constexpr std::size_t default_output_cap = 256 * 1024;

// `command.timeout` is the limit; the command always gets its own process group.
std::expected<BoundedOutput, core::process::Error> run_bounded(core::process::Command command,
                                                               std::size_t cap = default_output_cap);

// A fresh private folder (mode 0700) in the system's temporary folder, named prefix + six random
// characters; removed with everything in it when the holder ends.
using ScratchFolder = core::temp::Folder;

} // namespace studio::discovery
