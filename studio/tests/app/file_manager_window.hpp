#pragma once

// The studio in the headless window over a project, with the file manager's own settings and its right pane
// in the test's home, for the tests of the File Manager tab that press and point as a user would.

#include "app/headless_studio.hpp"
#include "services/workbench_fixture.hpp"

#include <file_manager/app/app.hpp>

#include <gui/headless.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace studio::app::testing {

class FileManagerWindow : public services::testing::Workbench {
  protected:
    using Ui = gui::Headless<Held, Message>;

    void SetUp() override {
        std::filesystem::create_directories(home_ / "user");
        ::setenv("HOME", (home_ / "user").c_str(), 1);
        Workbench::SetUp();
        app_->window_width = 1024;
        app_->window_height = 768;
    }
    void TearDown() override {
        if (ui_)
            app_ = std::move(ui_->state().app);
        ui_.reset();
    }

    // The studio in the headless window, its keys and pointer going the window's way.
    void show() { ui_.emplace(Held{std::move(app_)}, headless_application(true), QSize(1024, 768)); }
    StudioApp& app() { return *ui_->state().app; }
    ::file_manager::app::App& fm_app() { return *app().file_manager.app; }

    // Lets the window run (timers, finished jobs, approvals) until `done` holds, at most a minute.
    bool run_until(const std::function<bool()>& done) {
        for (int i = 0; i < 1200 && !done(); ++i) {
            (*ui_)->advance(std::chrono::milliseconds(50));
            (*ui_)->wait_until(done, std::chrono::milliseconds(20));
        }
        (*ui_)->render();
        return done();
    }

    void press(gui::Key key, gui::Modifiers modifiers = {}) {
        (*ui_)->press_key(std::move(key), modifiers);
        (*ui_)->render();
    }

    std::optional<Ui> ui_;
};

} // namespace studio::app::testing
