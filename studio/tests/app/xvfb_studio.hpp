#pragma once

// The real program under its own Xvfb display with a fresh home, driven with xdotool as a user would.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace studio::app::testing {

inline pid_t spawn_logged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child's exit within the limit; -1 when it did not exit normally in time.
inline int wait_exit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::yield();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool eventually_true(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// One Xvfb display for a test; the studio runs on it with HOME in the test's temporary folder.
class XvfbStudio {
  public:
    explicit XvfbStudio(const TempFolder& home, int offset = 0)
        : home_(home), display_(":" + std::to_string(90 + (::getpid() + offset) % 400)),
          env_{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin", "DISPLAY=" + display_,
               std::string("LSAN_OPTIONS=suppressions=") + TAMLORE_LSAN_SUPPRESSIONS} {
        xvfb_ = spawn_logged({"Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, env_,
                             (home / "xvfb.log").string());
    }
    ~XvfbStudio() {
        if (studio_ > 0)
            wait_exit(studio_, std::chrono::seconds(0));
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            wait_exit(xvfb_, std::chrono::seconds(10));
        }
    }
    XvfbStudio(const XvfbStudio&) = delete;
    XvfbStudio& operator=(const XvfbStudio&) = delete;

    bool display_started() const { return xvfb_ > 0; }
    const std::vector<std::string>& env() const { return env_; }

    Ran xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return run_with_env(args, env_, std::chrono::seconds(20));
    }

    // Starts the studio and waits for its window; the window's id, or empty when none appeared.
    std::string start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TAMLORE_CORVANA_EXE);
        studio_ = spawn_logged(arguments, env_, log().string());
        if (studio_ <= 0)
            return {};
        std::string window;
        eventually_true([&] {
            auto found = xdotool({"search", "--name", "Tamlore Corvana"});
            window = found.out.substr(0, found.out.find('\n'));
            return found.status == 0 && !window.empty();
        });
        if (!window.empty())
            xdotool({"windowfocus", "--sync", window});
        return window;
    }

    // The studio's exit status once it ended (killed after the limit: -1).
    int wait_studio(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const int status = wait_exit(studio_, limit);
        studio_ = -1;
        return status;
    }

    std::filesystem::path log() const { return home_.path() / "studio.log"; }

  private:
    const TempFolder& home_;
    std::string display_;
    std::vector<std::string> env_;
    pid_t xvfb_ = -1;
    pid_t studio_ = -1;
};

} // namespace studio::app::testing
