#pragma once

// A headless studio with an ACME project, driven by dialog messages.

#include <studio/app/dialogs/internal.hpp>

#include "app/app_fixture.hpp"
#include "project/child_process.hpp"

#include <fstream>
#include <sstream>

namespace studio::app::testing {

inline Message dialog(dialogs::Message message) {
    return dialogs::wrap(std::move(message));
}

inline std::string python(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto done = project::testing::run_program(argv, "/");
    EXPECT_EQ(done.status, 0) << done.output;
    return done.output;
}

class DialogsFixture : public StudioFixture {
  protected:
    void open_project() {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        start(root_.string());
        ASSERT_TRUE(app_->has_project());
    }

    std::filesystem::path manifest_path() const { return root_ / "tamlore-project.json"; }
    dialogs::SettingsModal& modal() { return *app_->dialogs.settings; }
    std::string notice() const { return app_->notice ? app_->notice->text : std::string(); }
};

} // namespace studio::app::testing
