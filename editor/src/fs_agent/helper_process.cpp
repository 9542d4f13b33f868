#include "helper_process.hpp"

#include <editor/fs_agent/scratch.hpp>
#include <editor/fs_agent/server.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace editor::fs_agent {

namespace {

class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

void close_pair(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

} // namespace

std::expected<StartedHelper, int> start_helper_process(const std::string& executable, const std::string& scratch) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        close_pair(input);
        return std::unexpected(error);
    }

    // A larger pipe carries a big reply in far fewer steps.
    (void)::fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    (void)::fcntl(input[0], F_SETPIPE_SZ, 1 << 20);

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
    // The supervisor blocks SIGPIPE for itself; the helper starts with a clean signal state.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string variable = std::string(scratch::environment_variable) + "=" + scratch;
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, variable.c_str(), scratch::environment_variable.size() + 1) != 0) {
            environment.push_back(*entry);
        }
    }
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);

    std::string flag(helper_flag);
    char* arguments[] = {const_cast<char*>(executable.c_str()), flag.data(), nullptr};
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, arguments, environment.data());
    ::close(input[0]);
    ::close(output[1]);
    if (error != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return std::unexpected(error);
    }
    return StartedHelper{pid, input[1], output[0]};
}

} // namespace editor::fs_agent
