#pragma once

#include "run/process_plan.hpp"

#include <core/process.hpp>
#include <expected>
#include <string>

namespace run::tree {

// One started child that leads a process group of its own, so that stopping it reaches what it started.
// Dropping a tree closes its pipes but leaves the process running: only stop() ends it.
class ProcessTree {
  public:
    // Starts the plan's program with its arguments, folder and environment pairs in a new process group.
    static std::expected<ProcessTree, core::process::Error> start(const ProcessPlan& plan,
                                                                  core::process::ChildStdio stdio);

    ProcessTree(ProcessTree&& other) noexcept;
    ProcessTree& operator=(ProcessTree&&) = delete;
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;
    ~ProcessTree();

    pid_t pid() const { return slot_.child.pid(); }

    // True once the child has exited (it is then reaped); never waits.
    bool exited();

    // SIGTERM to the whole group, SIGKILL to the child at once, then waits for it and closes the pipes.
    void stop() &&;

  private:
    explicit ProcessTree(core::process::Child child);
    void close_pipes();

    // core's Child stops its process when destroyed; a dropped tree must not, so the child is held in storage
    // whose destructor runs only once the process has ended (Child holds no memory of its own to free).
    union Slot {
        Slot() {}
        ~Slot() {}
        core::process::Child child;
    } slot_;
    bool ended_ = false;
};

} // namespace run::tree
