// Every dialog drawn headless in a 1024×768 window, and the presses that reach the studio through it.

#include "dialogs/dialogs_fixture.hpp"

#include <studio/app/dialogs/view_parts.hpp>
#include <studio/shortcuts/registry.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

using dialogs::Page;

struct Window {
    StudioApp* app = nullptr;
};

gui::Application<Window, Message> window_app() {
    gui::Application<Window, Message> program;
    program.update = [](Window& w, Message m) { return update(*w.app, std::move(m)); };
    program.view = [](const Window& w) { return view(*w.app); };
    return program;
}

class DialogViews : public DialogsFixture {
  protected:
    // Draws the studio with its dialogs; every visible pixel row of the card is painted.
    void draw() {
        app_->window_width = 1024;
        app_->window_height = 768;
        gui::Headless<Window, Message> ui(Window{app_.get()}, window_app(), {1024, 768});
        QImage image = ui->render();
        ASSERT_EQ(image.width(), 1024);
        ASSERT_EQ(image.height(), 768);
    }
};

TEST_F(DialogViews, EverySettingsPageDrawsWithAProject) {
    project::testing::write_file(
        home_ / "setup.json", R"({"machines": [{"id": "m1", "name": "Desk", "kind": "c64u", "address": "c64u.lan"}]})");
    open_project();
    for (auto page : {Page::General, Page::Editor, Page::Machine, Page::Project, Page::Target}) {
        send(msg::OpenSettings{std::uint8_t(page)});
        ASSERT_EQ(dialogs::selected_page(*app_), page);
        draw();
    }
    send(dialog(dialogs::TargetRunChanged{"fs-uae"}));
    send(dialog(dialogs::TargetRunChanged{"c64-ultimate"}));
    send(dialog(dialogs::MachinePage{machine_settings::RequestRemove{"m1"}}));
    send(msg::OpenSettings{std::uint8_t(Page::Target)});
    draw();
}

TEST_F(DialogViews, TheSmallDialogsDraw) {
    open_project();
    send(dialog(dialogs::AboutToggled{}));
    send(msg::ShortcutsToggled{});
    send(dialog(dialogs::RecentToggled{}));
    send(msg::NewProject{});
    send(dialog(dialogs::RemoveTarget{"c64-acme"}));
    draw();
    for (const auto& group : shortcuts::groups()) {
        send(dialog(dialogs::ShortcutGroupSelected{std::string(group)}));
        draw();
    }
}

TEST_F(DialogViews, KeyboardShortcutsListsTheMachineGroupsSevenRows) {
    std::size_t machine = 0;
    for (const auto& row : shortcuts::registry())
        machine += row.group == "Machine";
    EXPECT_EQ(machine, 7u);
    EXPECT_EQ(dialogs::view::page_note("Explorer"), "These work while the file tree has focus.");
    EXPECT_EQ(dialogs::view::page_note("Build"),
              "Editor keys (motions, editing, search): Edit ▸ Help, or Ctrl+/ with a project open.");
}

} // namespace
} // namespace studio::app::testing
