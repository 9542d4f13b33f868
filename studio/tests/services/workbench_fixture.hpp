#pragma once

// A studio with an ACME project open on main.asm, and a private Trash so deletions stay in the test's
// own folder.

#include "app/app_fixture.hpp"

#include <cstdlib>

namespace studio::services::testing {

using app::testing::StudioFixture;
using app::testing::template_named;
namespace fs = std::filesystem;

class Workbench : public StudioFixture {
  protected:
    void SetUp() override {
        // GIO reads this once per process; each test runs in its own process under ctest.
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        fs::create_directories(home_ / "data");
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        home_.write("demo/main.asm", "start\n  rts\n");
        start(root_.string());
        settle();
        ASSERT_TRUE(app_->editor.has_open_document());
    }

    std::string active_text() const {
        const auto* text = app_->editor.active_document().text();
        return text ? text->buffer().text().to_string() : std::string();
    }

    std::string notice_text() const { return app_->notice ? app_->notice->text : std::string(); }
};

} // namespace studio::services::testing
