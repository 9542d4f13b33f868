#pragma once

#include <string>
#include <utility>
#include <vector>

namespace run {

// A child process to start: program (a path, or a bare name found on the search path), arguments in order,
// working folder, and environment pairs set on top of the inherited environment.
struct ProcessPlan {
    std::string program;
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::pair<std::string, std::string>> env;

    bool operator==(const ProcessPlan&) const = default;
};

} // namespace run
