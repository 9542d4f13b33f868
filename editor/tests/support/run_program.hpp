#pragma once

#include <string>
#include <vector>

namespace editor::testing {

struct ProgramResult {
    int exit_status = -1; // -1 when it ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs a program directly (found on the search path), feeding `input` to its standard input and
// collecting both output streams while it runs.
ProgramResult run_program(const std::vector<std::string>& arguments, const std::string& input = {},
                          const std::vector<std::string>& extra_environment = {});

} // namespace editor::testing
