// Tab and Shift+Tab walk the fields of the open dialog, in the order it shows them, and never leave it.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/dialogs/dialogs.hpp>

namespace studio::app::testing {
namespace {

class DialogFocus : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        start(root_.string());
        settle();
    }
};

TEST_F(DialogFocus, TabWalksTheTargetPageFieldsAndShiftTabWalksBack) {
    send(msg::OpenSettings{dialogs::Page::Target});
    ASSERT_TRUE(app_->dialogs.settings && app_->dialogs.settings->form);
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    auto rename_text = [&] {
        const auto& rename = app.dialogs.settings->rename;
        return rename ? rename->text : std::string();
    };
    auto entry = [&] { return app.dialogs.settings->form->entry; };
    auto tab = [&](bool back) {
        ui->render();
        ui->press_key(gui::Key::named(gui::NamedKey::Tab), gui::Modifiers{.shift = back});
        ui->render();
    };
    const std::string entry_before = entry();

    tab(false);
    ui->type_text("Z");
    EXPECT_NE(rename_text().find('Z'), std::string::npos) << "the first field is the target's name";
    EXPECT_EQ(entry(), entry_before);

    tab(false);
    ui->type_text("Y");
    EXPECT_NE(entry().find('Y'), std::string::npos) << "the second is its entry";
    EXPECT_EQ(rename_text().find('Y'), std::string::npos);

    tab(true);
    ui->type_text("W");
    EXPECT_NE(rename_text().find('W'), std::string::npos) << "Shift+Tab goes back to the name";
    EXPECT_EQ(entry().find('W'), std::string::npos);
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
