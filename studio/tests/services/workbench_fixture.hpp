#pragma once

// A studio with an ACME project open on main.asm, and the process's private Trash, emptied, so deletions
// never reach the user's.

#include "app/app_fixture.hpp"

#include <test_support/data_home.hpp>

#include <cstdlib>

namespace studio::services::testing {

using app::testing::StudioFixture;
using app::testing::template_named;
namespace fs = std::filesystem;

class Workbench : public StudioFixture {
  protected:
    void SetUp() override {
        data_home_ = ::test_support::trash_data_home();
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

    fs::path data_home_;
};

} // namespace studio::services::testing
