#pragma once

// Outside programs for tests (reference tools, peers, the program itself), started directly from an
// argument vector through the program's own process runner: input fed, both streams drained while it
// runs, ended with its process group after a time limit.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct RunOptions {
    std::string input;                        // standard input; empty reads /dev/null
    std::optional<std::filesystem::path> cwd; // none: ours
    // "NAME=value" entries set on top of our environment.
    std::vector<std::string> env;
    bool clear_env = false; // start from `env` alone
    std::chrono::milliseconds limit = std::chrono::seconds(60);
};

struct ProgramResult {
    bool started = false;
    bool timed_out = false;
    int exit_status = -1; // -1 when it did not exit normally
    int signal = 0;
    std::string out;
    std::string err;
    std::string start_error; // why it could not start
    bool success() const { return started && !timed_out && exit_status == 0; }
};

ProgramResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

} // namespace test_support
