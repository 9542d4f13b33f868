#pragma once

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace studio::project::testing {

struct Finished {
    int status = -1;    // exit status, -1 when it did not exit normally
    std::string output; // standard output and standard error together
};

// Runs a program directly (no shell) in a folder and collects what it prints.
inline Finished run_program(const std::vector<std::string>& argv, const std::string& folder) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    Finished finished;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        finished.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    if (spawned != 0)
        return finished;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        finished.status = WEXITSTATUS(status);
    return finished;
}

} // namespace studio::project::testing
