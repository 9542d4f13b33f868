#pragma once

// The real program on its own X display with a fresh home, started and waited for as a user would.

#include "app/app_fixture.hpp"
#include "app/window_run.hpp"

namespace studio::app::testing {

class XvfbStudio {
  public:
    explicit XvfbStudio(const TempFolder& home, const std::vector<std::string>& extra_env = {})
        : home_(home), display_(home.path(), with_frame_lines(extra_env)) {}
    XvfbStudio(const XvfbStudio&) = delete;
    XvfbStudio& operator=(const XvfbStudio&) = delete;

    bool display_started() const { return display_.started(); }
    const XDisplay& display() const { return display_; }
    Ran xdotool(std::vector<std::string> args) const { return display_.xdotool(std::move(args)); }

    // Starts the studio and waits for its window and its first frame; the focused window's id, or empty when
    // none appeared. Keys typed before the first frame would find no view laid out to take them (no focus
    // ring yet), so a test's first keys wait for the frame line the window writes.
    std::string start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TAMLORE_CORVANA_EXE);
        studio_.emplace(testing::spawn(arguments, studio_env(display_.env()), log().string()));
        if (!studio_->started())
            return {};
        std::string window = display_.find_window("Tamlore Corvana");
        if (window.empty() || !eventually_true([&] { return first_frame_drawn(); }))
            return {};
        xdotool({"windowfocus", "--sync", window});
        return window;
    }

    // The studio's exit status once it ended (killed after the limit: -1).
    int wait_studio(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const int status = studio_ ? testing::wait_exit(*studio_, limit) : -1;
        studio_.reset();
        return status;
    }

    std::filesystem::path log() const { return home_.path() / "studio.log"; }
    // The running studio's process id, which is also its window's thread's; -1 when none runs.
    pid_t pid() const { return studio_ ? studio_->pid() : -1; }

  private:
    static std::vector<std::string> with_frame_lines(std::vector<std::string> env) {
        env.push_back("TAMLORE_REPORT_FRAMES=1");
        return env;
    }
    bool first_frame_drawn() const {
        const std::string text = read_file(log());
        return text.starts_with("frame ") || text.find("\nframe ") != std::string::npos;
    }

    const TempFolder& home_;
    XDisplay display_;
    std::optional<test_support::RunningProgram> studio_; // ended with its group when dropped
};

} // namespace studio::app::testing
