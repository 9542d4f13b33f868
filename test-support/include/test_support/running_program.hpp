#pragma once

// A program a test keeps running beside it (a peer, a server, this test binary again), started directly from
// an argument vector through the program's own process runner, in a process group of its own that is ended
// whole when the object is dropped.
//
//   test_support::RunningProgram server({"Xvfb", "-displayfd", "1"}, {.stdio = {.out = Stream::file(log)}});
//   EXPECT_EQ(server.wait(std::chrono::seconds(20)), 0);

#include <core/process.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct StartOptions {
    // "NAME=value" entries set on top of our environment.
    std::vector<std::string> env;
    bool clear_env = false;                   // start from `env` alone
    std::optional<std::filesystem::path> cwd; // none: ours
    core::process::ChildStdio stdio;          // every stream on /dev/null unless set
};

class RunningProgram {
  public:
    explicit RunningProgram(const std::vector<std::string>& argv, const StartOptions& options = {});

    bool started() const { return child_.has_value(); }
    const std::string& start_error() const { return start_error_; }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    // The pipes asked for in the options.
    core::process::Child& child() { return *child_; }

    // The exit code, or minus the signal that ended it; none while it still runs when the limit passes.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Gives the process up: from now on the caller waits for it and ends it.
    pid_t release();

  private:
    std::optional<core::process::Child> child_;
    std::string start_error_;
};

// The command core's process runner takes for an argument vector and the options both runners share.
core::process::Command command_for(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                   bool clear_env, const std::optional<std::filesystem::path>& cwd);

} // namespace test_support
