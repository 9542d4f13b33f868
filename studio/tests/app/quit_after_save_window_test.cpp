// Quitting at once after Save in Settings, in the headless window: the program does not exit while the Save's
// job still writes the shared set-up (here it waits for a lock another program holds), and once that job has
// written, it exits with the file holding what was saved. The same for the project file Use Active File as Entry
// writes.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/pump_until.hpp"

#include <studio/app/menu_bar.hpp>

#include <run/setup/setup_file.hpp>

#include <gui/headless.hpp>

#include <filesystem>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

class QuitAfterSave : public StudioFixture {
  protected:
    static void click(gui::Headless<Held, Message>& ui, const QRectF& at) {
        ui->click(at.center());
        ui->render();
    }
};

TEST_F(QuitAfterSave, TheProgramExitsOnlyOnceTheSaveHasWrittenTheSharedSetUp) {
    make_demo_project();
    home_.write("setup.json", R"({"tools": {"acme": {"program": "/opt/acme-before"}}})");
    start(root_.string());
    settle();
    const auto settings_keys = menu_keys(menu_bar::studio_menus(*app_), "File", "Settings…");
    const auto quit_keys = menu_keys(menu_bar::studio_menus(*app_), "File", "Quit");
    ASSERT_FALSE(settings_keys.empty());
    ASSERT_FALSE(quit_keys.empty());
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1280, 1024});
    StudioApp& app = *ui.state().app;
    ui->render();

    ASSERT_TRUE(press_menu_keys(ui.driver(), settings_keys));
    ASSERT_TRUE(pump_until(ui, [&] { return app.dialogs.settings.has_value(); }));
    ui->render();
    // General, Editor, then the Machine page.
    ui->press_key(gui::Key::named(gui::NamedKey::ArrowDown));
    ui->press_key(gui::Key::named(gui::NamedKey::ArrowDown));
    ui->render();
    const auto field = drawn_text(ui, "/opt/acme-before");
    ASSERT_TRUE(field) << "the Machine page shows no ACME program field";
    click(ui, *field);
    ui->press_key(gui::Key::character("a"), gui::Modifiers{.control = true});
    ui->type_text("/opt/acme-saved");
    ui->render();

    {
        // Another program holds the set-up's lock: the Save's job waits for it.
        auto held = ::run::setup::lock(home_ / "setup.json");
        ASSERT_TRUE(held);
        const auto save = drawn_text(ui, "Save");
        ASSERT_TRUE(save);
        click(ui, *save);
        EXPECT_FALSE(app.dialogs.settings) << "Save left the dialog open";
        ASSERT_TRUE(app.dialogs.committing) << "Save started no job";
        ASSERT_TRUE(press_menu_keys(ui.driver(), quit_keys));
        ASSERT_TRUE(pump_until(ui, [&] { return app.quitting.waiting || ui->host().exit_requested(); }));
        EXPECT_FALSE(ui->host().exit_requested()) << "the program exited before the Save was written";
    }
    ASSERT_TRUE(pump_until(ui, [&] { return ui->host().exit_requested(); }));
    const std::string stored = read_file(home_ / "setup.json");
    EXPECT_NE(stored.find("/opt/acme-saved"), std::string::npos) << stored;
    app_ = std::move(ui.state().app);
}

// Use Active File as Entry writes the project file in a job; quitting at once waits for that write, and the file
// holds the new entry after the program exits.
TEST_F(QuitAfterSave, TheProgramExitsOnlyOnceTheProjectFileHoldsTheNewEntry) {
    make_demo_project();
    home_.write("demo/other.asm", "; other\n");
    start(root_.string());
    settle();
    send(msg::Tick{});
    ASSERT_EQ(read_file(root_ / "tamlore-project.json").find("other.asm"), std::string::npos);
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1280, 1024});
    StudioApp& app = *ui.state().app;
    app.sidebar_visible = true;
    app.sidebar_panel = SidebarPanel::Explorer;
    ui->render();

    // A press on the file's row opens it, and the Build menu makes it the entry.
    const auto row = drawn_text(ui, "other.asm");
    ASSERT_TRUE(row) << "the Explorer shows no other.asm";
    click(ui, *row);
    ASSERT_TRUE(pump_until(ui, [&] { return app.editor.active_file_path() == (root_ / "other.asm").string(); }));
    const auto entry_keys = menu_keys(menu_bar::studio_menus(app), "Build", "Use Active File as Entry");
    const auto quit_keys = menu_keys(menu_bar::studio_menus(app), "File", "Quit");
    ASSERT_FALSE(entry_keys.empty());
    ASSERT_FALSE(quit_keys.empty());
    ASSERT_TRUE(press_menu_keys(ui.driver(), entry_keys));
    ASSERT_EQ(app.quitting.project_file_writes, 1u) << "Use Active File as Entry started no write";

    // Quit before the write has answered.
    ASSERT_TRUE(press_menu_keys(ui.driver(), quit_keys));
    EXPECT_TRUE(app.quitting.waiting) << "quitting did not wait for the project file";
    EXPECT_FALSE(ui->host().exit_requested()) << "the program exited before the project file was written";
    ASSERT_TRUE(pump_until(ui, [&] { return ui->host().exit_requested(); }));
    const std::string stored = read_file(root_ / "tamlore-project.json");
    EXPECT_NE(stored.find("other.asm"), std::string::npos) << stored;
    app_ = std::move(ui.state().app);
}

// Use Active File as Entry twice before the first write has answered: the second change is written after the
// first, from what the first left on disk, and the project file ends holding the second entry.
TEST_F(QuitAfterSave, ASecondEntryAskedBeforeTheFirstIsWrittenIsWrittenAfterIt) {
    make_demo_project();
    home_.write("demo/other.asm", "; other\n");
    start(root_.string());
    settle();
    send(msg::Tick{});
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1280, 1024});
    StudioApp& app = *ui.state().app;
    app.sidebar_visible = true;
    app.sidebar_panel = SidebarPanel::Explorer;
    ui->render();
    const fs::path first_entry = app.active_target().entry;
    const auto row = drawn_text(ui, "other.asm");
    ASSERT_TRUE(row) << "the Explorer shows no other.asm";
    click(ui, *row);
    ASSERT_TRUE(pump_until(ui, [&] { return app.editor.active_file_path() == (root_ / "other.asm").string(); }));
    const auto entry_keys = menu_keys(menu_bar::studio_menus(app), "Build", "Use Active File as Entry");
    ASSERT_FALSE(entry_keys.empty());
    ASSERT_TRUE(press_menu_keys(ui.driver(), entry_keys));
    ASSERT_EQ(app.quitting.project_file_writes, 1u) << "Use Active File as Entry started no write";

    // Back to the first entry's tab by Ctrl+Tab before the write answers, and the entry again.
    ui->press_key(gui::Key::named(gui::NamedKey::Tab), gui::Modifiers{.control = true});
    ui->render();
    ASSERT_EQ(app.editor.active_file_path(), (root_ / first_entry).string());
    ASSERT_EQ(app.quitting.project_file_writes, 1u) << "the first write answered before the second was asked";
    ASSERT_TRUE(press_menu_keys(ui.driver(), entry_keys));

    ASSERT_TRUE(
        pump_until(ui, [&] { return app.quitting.project_file_writes == 0 && !app.quitting.queued_project_write; }));
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->tone, Tone::Good) << app.notice->text;
    const std::string stored = read_file(root_ / "tamlore-project.json");
    EXPECT_EQ(stored.find("other.asm"), std::string::npos) << stored;
    EXPECT_EQ(app.active_target().entry, first_entry);
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
