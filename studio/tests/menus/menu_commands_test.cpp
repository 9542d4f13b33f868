// The studio's own menu items, chosen as the menu bar sends them, open what they name.

#include "dialogs/dialogs_fixture.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/menu_bar.hpp>

namespace studio::app::testing {
namespace {

class MenuCommands : public DialogsFixture {};

TEST_F(MenuCommands, AboutAndOpenRecentOpenTheirDialogsAndEscapeClosesThem) {
    open_project();
    send(menu_bar::command_message(menus::Command::About));
    EXPECT_TRUE(app_->dialogs.about);
    auto esc = dialogs::close_message(*app_);
    ASSERT_TRUE(esc);
    send(*esc);
    EXPECT_FALSE(app_->dialogs.about);

    send(menu_bar::command_message(menus::Command::OpenRecentProject));
    EXPECT_TRUE(app_->dialogs.recent);
    esc = dialogs::close_message(*app_);
    ASSERT_TRUE(esc);
    send(*esc);
    EXPECT_FALSE(app_->dialogs.recent);
}

} // namespace
} // namespace studio::app::testing
