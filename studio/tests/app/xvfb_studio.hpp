#pragma once

// The real program under its own Xvfb display with a fresh home, driven with xdotool as a user would.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"

namespace studio::app::testing {

// One Xvfb display for a test; the studio runs on it with HOME in the test's temporary folder.
class XvfbStudio {
  public:
    explicit XvfbStudio(const TempFolder& home, int offset = 0)
        : home_(home), display_(":" + std::to_string(90 + (::getpid() + offset) % 400)),
          env_{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin", "DISPLAY=" + display_,
               std::string("LSAN_OPTIONS=suppressions=") + TAMLORE_LSAN_SUPPRESSIONS} {
        xvfb_ = testing::spawn({"Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, env_,
                                 (home / "xvfb.log").string());
    }
    ~XvfbStudio() {
        if (studio_ > 0)
            testing::wait_exit(studio_, std::chrono::seconds(0));
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            testing::wait_exit(xvfb_, std::chrono::seconds(10));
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
        studio_ = testing::spawn(arguments, env_, log().string());
        if (studio_ <= 0)
            return {};
        std::string window;
        testing::eventually_true([&] {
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
        const int status = testing::wait_exit(studio_, limit);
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
