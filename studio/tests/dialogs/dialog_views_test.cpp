// Every dialog drawn headless in a 1024×768 window, and the presses that reach the studio through it.

#include "app/drawn_texts.hpp"
#include "dialogs/dialogs_fixture.hpp"

#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/shortcuts/registry.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>

namespace studio::app::testing {
namespace {

using dialogs::Page;

struct DialogsState {
    StudioApp* app = nullptr;
};

gui::Application<DialogsState, Message> dialogs_window_app() {
    gui::Application<DialogsState, Message> program;
    program.update = [](DialogsState& w, Message m) { return update(*w.app, std::move(m)); };
    program.view = [](const DialogsState& w) { return view(*w.app); };
    return program;
}

class DialogViews : public DialogsFixture {
  protected:
    // Draws the studio with its dialogs; every visible pixel row of the card is painted.
    void draw() {
        app_->window_width = 1024;
        app_->window_height = 768;
        gui::Headless<DialogsState, Message> ui(DialogsState{app_.get()}, dialogs_window_app(), {1024, 768});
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
        send(msg::OpenSettings{page});
        ASSERT_EQ(dialogs::selected_page(*app_), page);
        draw();
    }
    send(dialog(dialogs::TargetRunChanged{"fs-uae"}));
    send(dialog(dialogs::TargetRunChanged{"c64-ultimate"}));
    send(dialog(dialogs::MachinePage{machine_settings::RequestRemove{"m1"}}));
    send(msg::OpenSettings{Page::Target});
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
// The Machine page says which tool paths the studio installed are gone. A job looks them up when the dialog
// opens; the view only reads its answer.
TEST_F(DialogViews, TheMachinePageMarksAnInstalledToolThatIsGone) {
    const auto fields = dialogs::adapter_fields(dialogs::Scope::Shared);
    ASSERT_FALSE(fields.empty());
    const auto& [gone_tool, gone_field] = fields[0];
    const auto other = std::ranges::find_if(fields, [&](const auto& f) { return f.adapter != gone_tool; });
    ASSERT_NE(other, fields.end());
    const auto& [kept_tool, kept_field] = *other;
    const auto kept = (home_ / "kept-tool").string();
    project::testing::write_file(kept, "");
    project::testing::write_file(
        home_ / "setup.json",
        fmt::format(R"({{"tools": {{"{}": {{"managed": {{"{}": "{}"}}}}, "{}": {{"managed": {{"{}": "{}"}}}}}}}})",
                    gone_tool, gone_field.key, (home_ / "gone-tool").string(), kept_tool, kept_field.key, kept));
    start();

    // A job reads the set-up and the settings; the dialog opens with its answer.
    Task opened = update(*app_, msg::OpenSettings{Page::Machine});
    EXPECT_FALSE(app_->dialogs.settings) << "the update read the files itself";
    // Beside the dialog's read the first update also started the check of the recent projects.
    Task checking = Task::none();
    for (auto& answer : run_jobs(opened)) {
        const auto* dialog = std::get_if<msg::Dialog>(&answer);
        if (dialog != nullptr && std::holds_alternative<dialogs::SettingsRead>(dialog->message))
            checking = update(*app_, std::move(answer));
        else
            send(std::move(answer));
    }
    ASSERT_TRUE(app_->dialogs.settings) << notice();
    EXPECT_FALSE(app_->dialogs.settings->missing_installs) << "the update looked at the disk itself";
    for (auto& answer : run_jobs(checking))
        send(std::move(answer));

    app_->window_width = 1024;
    app_->window_height = 768;
    gui::Headless<DialogsState, Message> ui(DialogsState{app_.get()}, dialogs_window_app(), {1024, 768});
    (void)ui->render();
    std::size_t missing = 0;
    std::size_t installed = 0;
    for (const auto& [bounds, text] : drawn_texts(ui)) {
        missing += text.find(dialogs::recorded_missing) != std::string::npos;
        installed += text.find(dialogs::installed_by_studio) != std::string::npos;
    }
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(installed, 1u);
}

TEST_F(DialogViews, KeyboardShortcutsListsTheMachineGroupsSevenRows) {
    std::size_t machine = 0;
    for (const auto& row : shortcuts::registry())
        machine += row.group == "Machine";
    EXPECT_EQ(machine, 7u);
    using editor::app::KeymapProfile;
    EXPECT_EQ(dialogs::view::page_note("Explorer", KeymapProfile::Vim), "These work while the file tree has focus.");
    EXPECT_EQ(dialogs::view::page_note("Build", KeymapProfile::Vim),
              "Editor keys (motions, editing, search): View ▸ Help, or Ctrl+Shift+/ with a project open.");
    EXPECT_EQ(dialogs::view::page_note("Build", KeymapProfile::Standard),
              "Editor keys (motions, editing, search): View ▸ Help, or Ctrl+/ with a project open.");
}

} // namespace
} // namespace studio::app::testing
