#pragma once

#include <test_support/run_program.hpp>

#include <string>
#include <vector>

namespace studio::project::testing {

struct Finished {
    int status = -1;    // exit status, -1 when it did not exit normally
    std::string output; // standard output and standard error together
};

// Runs a program directly (no shell) in a folder and collects what it prints.
inline Finished run_program(const std::vector<std::string>& argv, const std::string& folder) {
    auto ran = test_support::run_program(argv, {.cwd = folder});
    return {ran.exit_status, ran.out + ran.err};
}

} // namespace studio::project::testing
