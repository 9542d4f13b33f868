// The studio's settings file across starts: what a save writes, what a new start takes back, and what
// stays untouched.

#include "app/app_fixture.hpp"
#include "project/child_process.hpp"

#include <studio/app/settings/persistence/studio_settings.hpp>
#include <studio/project/bookmark_pins.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <editor/settings/session.hpp>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

// Two targets, each with its own entry file, so the active target and the open tabs can both change.
constexpr std::string_view two_targets = R"({"version": 1, "name": "twin", "default_target": "first",
 "targets": [
  {"name": "first", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme", "toolchain": "acme",
   "run_target": "vice-x64sc", "entry": "first.asm"},
  {"name": "second", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme", "toolchain": "acme",
   "run_target": "vice-x64sc", "entry": "second.asm"}]})";

// The studio in app_ comes and goes within a test while home_ stays, so settings.json below it is
// what carries state from one start to the next. A test changes the live studio with messages,
// reads the file back, then starts again and looks at what returned.
class SettingsRestore : public StudioFixture {
  protected:
    // Every project made here has the same targets and the same inner name, whatever the folder is
    // called. Two of them differ only by path, so settings kept for one can be told from the
    // other's only by the key made from its folder.
    std::filesystem::path make_project(const std::string& name = "twin") {
        home_.write(name + "/tamlore-project.json", std::string(two_targets));
        home_.write(name + "/first.asm", "; first\n");
        home_.write(name + "/second.asm", "; second\n");
        return home_ / name;
    }

    // Reads through the studio's own loader, so a file it would refuse fails the test here. The
    // reason is dereferenced only when the check fails, which is when it holds a value.
    settings::StudioConfig stored() {
        auto loaded = settings::load_at(home_ / "settings.json");
        EXPECT_FALSE(loaded.reason) << *loaded.reason;
        return loaded.value;
    }

    // Python's json module reads the file and lists its top-level keys in file order.
    std::string python_keys() {
        // A Python dict keeps the order its keys were inserted in, so joining it gives the order
        // in the file. print ends the line, hence the newline at the end of the expected text.
        auto finished =
            run_program({"python3", "-c", "import json,sys; d=json.load(open(sys.argv[1])); print(' '.join(d))",
                         (home_ / "settings.json").string()},
                        home_.path().string());
        EXPECT_EQ(finished.status, 0) << finished.output;
        return finished.output;
    }

    // The old studio is destroyed before the new one is made, because dropping it can still write
    // a save it had asked for, and the new one must read the file after that. Without an argument,
    // only the settings file can name a project to open.
    void restart(std::optional<std::string> argument = std::nullopt) {
        app_.reset();
        start(std::move(argument));
    }
};

TEST_F(SettingsRestore, AFreshStartWritesEveryKeyInOrderOnItsFirstChange) {
    start();
    EXPECT_FALSE(std::filesystem::exists(home_ / "settings.json"));
    send(msg::SidebarToggled{});
    EXPECT_EQ(python_keys(),
              "window_width window_height focus last_project projects sidebar_visible terminal_visible "
              "terminal_manager_visible output_visible bottom_tab sidebar_panel recent_projects theme sidebar_width "
              "tool_rows tool_rows_before_maximize output_body_height settings_page projects_dir check_for_updates "
              "offer_betas\n");
    auto config = stored();
    EXPECT_EQ(config.sidebar_visible, false);
    // The keys last_project and projects are in the file, as the list above shows, yet with no
    // project opened they read back as unset and empty.
    EXPECT_FALSE(config.last_project);
    EXPECT_TRUE(config.projects.empty());
    EXPECT_EQ(config.theme, "neon-retro");
}

TEST_F(SettingsRestore, AReopenedStudioComesBackOnTheLastProjectWithItsTabsAndLayout) {
    auto folder = make_project();
    start(folder.string());
    ASSERT_TRUE(app_->has_project());
    settle();
    // The project file's default is "first", so finding "second" after the restart can only come
    // from the settings.
    send(msg::NextTarget{});
    EXPECT_EQ(app_->session->active, "second");
    app_->editor.open_file((folder / "second.asm").string());
    settle();
    send(msg::Event{gui::window::Event{gui::window::Resized{QSize(900, 700)}}});
    send(msg::DockTabSelected{BottomTab::Search});
    send(msg::SidebarPanelToggled{SidebarPanel::Outline});
    send(msg::TerminalToggled{});
    send(msg::TerminalNew{});
    project::bookmarks::pin(app_->bookmarks, folder, folder / "first.asm", editor::workspace::BookmarkKind::File);
    // Copied now, because the restart below destroys the studio they are compared with.
    const auto bookmarks = app_->bookmarks;
    const auto tabs = editor::config::capture_session(app_->editor);
    EXPECT_TRUE(sends_exit(msg::Quit{}));

    // Read before the restart, so these checks see what the first studio left and not something
    // the second one wrote.
    auto config = stored();
    ASSERT_TRUE(config.last_project);
    EXPECT_EQ(*config.last_project, std::filesystem::canonical(folder).string());
    EXPECT_EQ(config.window_width, 900.0f);
    EXPECT_EQ(config.window_height, 700.0f);

    restart();
    ASSERT_TRUE(app_->has_project());
    EXPECT_EQ(app_->project->root, std::filesystem::canonical(folder));
    EXPECT_EQ(app_->session->active, "second");
    EXPECT_EQ(app_->bottom_tab, BottomTab::Search);
    EXPECT_TRUE(app_->output_visible);
    EXPECT_EQ(app_->sidebar_panel, SidebarPanel::Outline);
    EXPECT_TRUE(app_->terminal_visible);
    EXPECT_EQ(app_->bookmarks, bookmarks);
    // The checks above hold as soon as the studio is made; the tabs are compared only after its
    // jobs have run.
    settle();
    EXPECT_EQ(editor::config::capture_session(app_->editor).tabs.size(), tabs.tabs.size());
    EXPECT_EQ(app_->editor.active_document().path, (folder / "second.asm").string());
}

TEST_F(SettingsRestore, ASaveKeepsWhatTheLiveStateDoesNotOwn) {
    auto folder = make_project();
    auto other = make_project("other");
    settings::StudioConfig seeded;
    settings::ProjectConfig kept;
    kept.active_target = "second";
    project::bookmarks::pin(kept.bookmarks, other, other / "src", editor::workspace::BookmarkKind::Folder);
    seeded.projects[settings::project_key(other)] = kept;
    settings::ProjectConfig own;
    own.compare_repository = "/srv/repo";
    own.file_manager_session = core::json::Value(core::json::Value::Object{{"left", core::json::Value("/tmp")}});
    seeded.projects[settings::project_key(folder)] = own;
    seeded.projects_dir = "/home/projects";
    seeded.check_for_updates = false;
    // The file is in place before the studio starts, so the seeded values are read at the start
    // and must then survive a save caused by an unrelated change.
    ASSERT_TRUE(core::config::save_to(home_ / "settings.json", seeded));

    start(folder.string());
    EXPECT_EQ(app_->editor.compare_repository, own.compare_repository) << "the editor starts from the remembered one";
    send(msg::SidebarToggled{});
    auto config = stored();
    EXPECT_EQ(config.projects.at(settings::project_key(other)), kept);
    const auto& entry = config.projects.at(settings::project_key(folder));
    EXPECT_EQ(entry.compare_repository, own.compare_repository);
    EXPECT_EQ(entry.file_manager_session, own.file_manager_session);
    // The seed named no active target for this project, so "first" comes from the live session:
    // the save fills in what the studio owns and leaves the rest of the same entry alone.
    EXPECT_EQ(entry.active_target, "first");
    EXPECT_EQ(config.projects_dir, "/home/projects");
    EXPECT_EQ(config.check_for_updates, false);
}

TEST_F(SettingsRestore, ClosingForgetsTheLastProjectButKeepsItsMemory) {
    auto folder = make_project();
    start(folder.string());
    settle();
    send(msg::NextTarget{});
    send(msg::CloseProject{});
    ASSERT_FALSE(app_->project);
    auto config = stored();
    EXPECT_FALSE(config.last_project);
    EXPECT_EQ(config.projects.at(settings::project_key(folder)).active_target, "second");

    // Started without an argument, nothing reopens. Naming the folder then brings back "second"
    // rather than the default "first", so the entry outlived the closing.
    restart();
    EXPECT_FALSE(app_->project);
    restart(folder.string());
    EXPECT_EQ(app_->session->active, "second");
}

TEST_F(SettingsRestore, SwitchingProjectsSavesBothAndTakesBackTheOthersTarget) {
    auto first = make_project();
    auto second = make_project("other");
    start(second.string());
    settle();
    send(msg::NextTarget{});
    send(msg::OpenRecentProject{first.string()});
    ASSERT_EQ(app_->project->root, std::filesystem::canonical(first));
    // The project left behind was on "second"; this one opens on its own default, so the target
    // does not carry over between projects.
    EXPECT_EQ(app_->session->active, "first");
    EXPECT_EQ(*stored().last_project, settings::project_key(first));
    settle();
    send(msg::OpenRecentProject{second.string()});
    EXPECT_EQ(app_->session->active, "second");
}

TEST_F(SettingsRestore, AnUnreadableFileIsNeverWrittenAndSaidOnce) {
    // This is valid JSON, and the next test's file also leaves out most keys yet loads, so it is
    // the value of focus that gets the file refused.
    const std::string bytes = R"({"focus": "sidebar"})";
    home_.write("settings.json", bytes);
    start();
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_NE(app_->notice->text.find("is unreadable"), std::string::npos);
    // Cleared so that a second report, from either of the changes below, would be seen.
    app_->notice.reset();
    send(msg::SidebarToggled{});
    send(msg::DockToggled{});
    EXPECT_FALSE(app_->notice);
    EXPECT_EQ(read_file(home_ / "settings.json"), bytes);
}

// Sizes that are too small are raised instead of making the file unreadable: 100 becomes 220, 10
// becomes 40 and 1 becomes 2. The other values in the same file are taken as written.
TEST_F(SettingsRestore, SavedSizesStartWithinBounds) {
    home_.write("settings.json", R"({"sidebar_width": 100, "output_body_height": 10, "tool_rows": 1,
        "sidebar_visible": false, "focus": "terminal", "settings_page": "machine"})");
    start();
    EXPECT_EQ(app_->sidebar_width, 220);
    EXPECT_EQ(app_->output_body_height, 40);
    EXPECT_EQ(app_->tool_rows, 2);
    // The terminal's own row count must follow the raised value, not the saved 1.
    EXPECT_EQ(app_->terminals.sessions()[0].session.pty_rows, 2);
    EXPECT_FALSE(app_->sidebar_visible);
    EXPECT_EQ(app_->focus, Region::Terminal);
    EXPECT_EQ(app_->settings_page, "machine");
}

} // namespace
} // namespace studio::app::testing
