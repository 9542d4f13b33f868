#pragma once

#include <chrono>
#include <core/process.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace run {

// The output of a finished bounded run, decoded as UTF-8 with invalid bytes replaced.
struct Captured {
    std::string standard_output;
    std::string standard_error;
    core::process::ExitStatus status;
};

// Runs a tool in its own process group, its output drained while it runs; the whole group ends at the limit.
std::expected<Captured, std::string> run_bounded(const std::string& program, const std::vector<std::string>& args,
                                                 std::chrono::milliseconds limit, std::string_view label);

// One line saying why a run failed: its last error lines, else its last output lines, else how it ended.
std::string failure_text(const Captured& captured, std::string_view program);

// The lines of a text, trimmed, without empty ones.
std::vector<std::string> last_lines(std::string_view text);

} // namespace run
