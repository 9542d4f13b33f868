/*
 * Starts a process in a group of its own and lets its owner ask whether it has ended, stop it, or
 * let it go. ended_ records that the process is reaped or that the object was moved from; after
 * that no signal is sent. Dropping the object does not stop a running process, so whoever wants it
 * gone must call stop.
 */
#include "run/service/process_tree.hpp"
#include <core/try.hpp>

#include <csignal>
#include <new>

namespace run::tree {

std::expected<ProcessTree, core::process::Error> ProcessTree::start(const ProcessPlan& plan,
                                                                    core::process::ChildStdio stdio) {
    core::process::Command command;
    command.program = plan.program;
    command.args = plan.args;
    if (!plan.cwd.empty())
        command.cwd = plan.cwd;
    for (const auto& [name, value] : plan.env)
        command.env[name] = value;
    // stop signals the whole group by its negative pid, which needs the child to lead a group of
    // its own.
    command.own_process_group = true;
    auto child = TAMLORE_TRY(core::process::Child::start(command, stdio));
    return ProcessTree(std::move(child));
}

ProcessTree::ProcessTree(core::process::Child child) {
    new (&slot_.child) core::process::Child(std::move(child));
}

ProcessTree::ProcessTree(ProcessTree&& other) noexcept : ended_(other.ended_) {
    new (&slot_.child) core::process::Child(std::move(other.slot_.child));
    // The moved-from child no longer names a process, so destroying it stops nothing.
    other.ended_ = true;
}

// Child is destroyed by hand only once it has ended. Otherwise its destructor is skipped and just
// the pipes are closed, which leaves the process running.
ProcessTree::~ProcessTree() {
    if (ended_)
        slot_.child.~Child();
    else
        close_pipes();
}

void ProcessTree::close_pipes() {
    slot_.child.stdin_pipe().reset();
    slot_.child.stdout_pipe().reset();
    slot_.child.stderr_pipe().reset();
}

bool ProcessTree::exited() {
    if (ended_)
        return true;
    if (!slot_.child.try_wait())
        return false;
    // The process has been reaped at this point, so its pid may be reused; ended_ keeps stop from
    // signalling it.
    close_pipes();
    ended_ = true;
    return true;
}

void ProcessTree::stop() && {
    if (ended_)
        return;
    // The group is asked to end with SIGTERM, then the leader itself is killed, so that the wait
    // below does not depend on the leader obeying.
    const pid_t pid = slot_.child.pid();
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGKILL);
    slot_.child.wait();
    close_pipes();
    ended_ = true;
}

} // namespace run::tree
