#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace run::testing {

// A child process for tests that need real peers: started directly with an argument vector.
class Child {
  public:
    // Standard input and output may be redirected from and to files; empty means inherited.
    struct Redirect {
        std::string stdin_file;
        std::string stdout_file;
    };

    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                   const Redirect& redirect = {}) {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env_storage(extra_env);
        for (char** e = environ; *e != nullptr; ++e)
            env_storage.emplace_back(*e);
        std::vector<char*> env;
        for (auto& entry : env_storage)
            env.push_back(entry.data());
        env.push_back(nullptr);
        // Its own process group, so that ending it also ends what it started.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!redirect.stdin_file.empty())
            ::posix_spawn_file_actions_addopen(&actions, 0, redirect.stdin_file.c_str(), O_RDONLY, 0);
        if (!redirect.stdout_file.empty())
            ::posix_spawn_file_actions_addopen(&actions, 1, redirect.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                               0600);
        if (::posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), env.data()) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // The exit code, or -signal; none while it still runs when the limit passes.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int raw = 0;
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_)
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
            else if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

inline std::string self_executable() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// This test binary again, running only `filter`, inside a private D-Bus session whose home, data,
// config and runtime folders are fresh folders under `scratch`; the inner test finds `scratch` in the
// environment variable `scratch_variable`. Its output goes to `printed` when one is named.
inline Child in_private_session(const std::filesystem::path& scratch, const std::string& filter,
                                const std::string& scratch_variable, const std::string& printed = {}) {
    for (const char* sub : {"home", "data", "config", "runtime"})
        std::filesystem::create_directories(scratch / sub);
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    return Child({"dbus-run-session", "--", self_executable(), "--gtest_filter=" + filter},
                 {scratch_variable + "=" + scratch.string(), "HOME=" + (scratch / "home").string(),
                  "XDG_DATA_HOME=" + (scratch / "data").string(), "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                  "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(), "LC_ALL=C"},
                 {"", printed});
}

} // namespace run::testing
