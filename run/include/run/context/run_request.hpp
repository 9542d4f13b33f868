#pragma once

#include <optional>
#include <string>

namespace run::context {

// One thing to run: which file, what kind of file, where, and the few settings a planner needs.
struct RunRequest {
    std::string artifact;
    std::string kind;
    std::string destination;
    std::string working_dir;
    std::string run_arguments;
    std::optional<std::string> machine;
};

} // namespace run::context
