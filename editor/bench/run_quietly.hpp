#pragma once

// Runs a peer of a benchmark directly, its input and output on /dev/null and its errors shown, and waits
// for it; the first form fails the benchmark with one sentence when the peer cannot start or fails.

#include <core/process.hpp>

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace editor::bench {

using Environment = std::map<std::string, std::optional<std::string>>;

// None when the program ran and succeeded, else why not.
inline std::optional<std::string> run_quietly_failure(const std::vector<std::string>& arguments, Environment env = {}) {
    core::process::Command command{arguments.front(), {arguments.begin() + 1, arguments.end()}};
    command.env = std::move(env);
    core::process::ChildStdio stdio;
    stdio.err = core::process::Stdio::Inherit;
    auto child = core::process::Child::start(command, std::move(stdio));
    if (!child)
        return arguments.front() + " could not be started";
    if (!child->wait().success())
        return arguments.front() + " did not succeed";
    return std::nullopt;
}

inline bool run_quietly(const std::vector<std::string>& arguments, benchmark::State& state, Environment env = {}) {
    if (auto failure = run_quietly_failure(arguments, std::move(env))) {
        state.SkipWithError(failure->c_str());
        return false;
    }
    return true;
}

} // namespace editor::bench
