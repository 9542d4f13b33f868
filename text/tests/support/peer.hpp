#pragma once

// Runs an outside reference program for a test: started directly with an argument vector, its standard
// output drained while it runs, stopped after a time limit.

#include <test_support/temp_folder.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace text::test {

struct PeerResult {
    int exit_code = -1;
    std::string out;
};

// Empty when the program could not be started or ran past the limit.
std::optional<PeerResult> run_peer(const std::vector<std::string>& argv, int seconds = 30);

using TempFolder = test_support::TempFolder;
using test_support::read_file;
using test_support::write_file;

} // namespace text::test
