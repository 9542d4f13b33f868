// Every row the studio itself puts in its menu bar (the project entries of File, Build, Machine, Window and
// Help) picked in the window the user's way, headless, with what each does: the dialog or panel it shows, the
// build it starts, what it writes, the focus it moves. Rows that could do nothing now are checked drawn
// disabled and inert.

#include "app/editor_window.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>

#include <test_support/file_wait.hpp>

#include <editor/modes/menu.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

namespace studio::app::testing {
namespace {

// Sets an environment variable for the life of the object.
class EnvironmentVariable {
  public:
    // Sets the variable at once and remembers what was there. Only the pointer to the name is
    // kept, so the name must outlive the object; the string literals used below do.
    EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may no longer hold it afterwards.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the earlier state. A variable that was not set is removed again, not left as an
    // empty string, because programs can tell the two apart.
    ~EnvironmentVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life, and undo
    // whatever had been set in between.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    const char* name_;
    // Empty when the variable was not set at construction; a variable set to an empty string is
    // held as an empty string.
    std::optional<std::string> old_;
};

// Gives the case table's lambdas, which are handed the fixture and are not members of it, a way to
// the window, the folders and the Explorer's state.
class StudioMenuWalk : public EditorWindowFixture {
  public:
    auto& headless() { return *ui_; }
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_.path(); }
    // No notice reads as an empty string, so a wait can compare the text before the first notice
    // has come.
    std::string notice() const { return app_->notice ? app_->notice->text : std::string(); }
    // Compares the path of each tree row. Without an Explorer the loop's condition is false from
    // the start and the answer is no, so this can be polled while the tree is still being made.
    bool explorer_lists(const std::filesystem::path& path) const {
        const auto& explorer = app_->sidebar.explorer;
        for (std::size_t i = 0; explorer && i < explorer->tree.rows().size(); ++i)
            if (explorer->path_of(i) == path)
                return true;
        return false;
    }
    // Empty both when there is no Explorer yet and when it has no selected row.
    std::optional<std::filesystem::path> selected_in_explorer() const {
        const auto& explorer = app_->sidebar.explorer;
        const auto index = explorer ? explorer->selected() : std::nullopt;
        return index ? explorer->path_of(*index) : std::nullopt;
    }
    // Selects the Explorer's row of `path` with the keys, the sidebar holding the focus.
    void select_in_explorer(const std::filesystem::path& path) {
        // The panel and the focus are set directly, whatever the case before left behind, because
        // the arrow keys below have to land in the Explorer.
        app_->sidebar_visible = true;
        app_->sidebar_panel = SidebarPanel::Explorer;
        app_->focus = Region::Sidebar;
        ASSERT_TRUE(pump_until([&] { return explorer_lists(path); })) << all_texts();
        // The row count bounds both walks: that many presses cross the whole list, so a path that
        // is never met ends in the assertion and not in an endless loop.
        const std::size_t rows = app_->sidebar.explorer->tree.rows().size();
        // With nothing selected the walk has no row to start from, so one press of Down comes
        // first.
        if (!selected_in_explorer())
            named(gui::NamedKey::ArrowDown);
        // The wanted row may lie on either side, so the walk goes up first and then down. With 5
        // rows, index 2 selected and index 4 wanted, Up runs out its 5 presses; if the selection
        // stops at the top, four presses of Down then reach it. When Up finds the row, the second
        // loop presses nothing.
        for (std::size_t i = 0; i < rows && selected_in_explorer() != path; ++i)
            named(gui::NamedKey::ArrowUp);
        for (std::size_t i = 0; i < rows && selected_in_explorer() != path; ++i)
            named(gui::NamedKey::ArrowDown);
        ASSERT_EQ(selected_in_explorer(), path) << all_texts();
    }
};

using StCase = MenuCase<StudioMenuWalk>;
using StW = StudioMenuWalk;

// The cases build on each other in table order: New File makes the fresh.asm that Rename and Move
// to Trash select, Switch Target adds the target that the builds use, and a failed build supplies
// the diagnostic to jump to. Moving or dropping a case can break later ones.
TEST_F(StudioMenuWalk, EveryRowTheStudioAddsDoesWhatItSays) {
    // The two sources are chosen for their results: main.asm assembles, while other.asm ends in an
    // lda with no operand and makes the first build fail.
    ASSERT_NO_FATAL_FAILURE(
        open_window("; main\n* = $c000\n        rts\n", {{"other.asm", "; other\n* = $c000\n    lda #\n"}}));
    // A stand-in for the desktop's opener, which records what it was asked to show.
    const auto bin = home_ / "bin";
    std::filesystem::create_directories(bin);
    const auto opened = home_ / "opened.txt";
    {
        // The inner scope closes the script before it is used. Until then its text may still sit
        // in the stream's buffer, and Linux refuses to execute a file that is open for writing.
        std::ofstream opener(bin / "xdg-open");
        // The script writes to a .part file and then renames it, so whoever waits for opened.txt
        // never reads half a path. printf adds no newline, which lets the test compare the content
        // exactly.
        opener << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '" << opened.string()
               << ".part' '" << opened.string() << "'\n";
    }
    // A file made by a stream is not executable, and a search of PATH would pass it over.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The folder goes in front so that this xdg-open is found before an installed one; the rest of
    // PATH stays, as the script itself needs mv.
    const EnvironmentVariable path("PATH", bin.string() + ":" + std::getenv("PATH"));
    const EnvironmentVariable config("XDG_CONFIG_HOME", (home_ / "config").string());
    // The Reveal Themes Folder case expects a path below this folder's .config. All three
    // variables are set after the window opened, so only what is read from here on sees them, and
    // they last until the walk is over.
    const EnvironmentVariable user_home("HOME", (home_ / "user").string());
    // The last part of this path, extra, is the name the two Explorer notices are expected to
    // give.
    const auto extra = home_ / "extra";
    std::filesystem::create_directories(extra);

    // An empty function, for a case with no such step. As the effect it is given only to the rows
    // at the top of the table, which have nothing to act on.
    const auto none = std::function<void(StW&)>{};
    // These locals carry a value from the step before a pick to the check after it. The lambdas
    // hold them by reference, so they have to outlive the table and the walk.
    std::size_t dialogs_before = 0;
    std::string theme_before;
    // Stored before the first Zoom In and read by the two cases after it as well: font + 1, back
    // to font, then font + 1 again.
    float font = 0;

    // Each case gives the menu, the row, a step to run before the pick, the check of its effect
    // and, for some, the way of picking. A row may stand here twice, as Switch Target does: inert
    // with one target, then working once a second exists.
    const std::vector<StCase> cases{
        // Nothing to act on in a fresh project of one target, never built.
        {"File", "Open Recent Project…", none, none},
        {"File", "Switch Target", none, none},
        {"File", "Rename…", none, none},
        {"File", "Move to Trash…", none, none},
        {"File", "Remove Folder from Explorer", none, none},
        {"Build", "Run", none, none},
        {"Build", "Put Assets on MEGA65", none, none},
        {"Build", "Next Diagnostic", none, none},
        // A target run by an emulator has no machine for these.
        {"Machine", "Reset", none, none},
        {"Machine", "Reboot", none, none},
        {"Machine", "Menu Button", none, none},
        {"Machine", "Pause", none, none},
        {"Machine", "Clean Start", none, none},
        {"Machine", "Power Off…", none, none},
        {"Machine", "Reset → MEGA65 Mode", none, none},
        {"Machine", "Reset → C64 Mode", none, none},

        // File: the project entries
        {"File", "New Project…", none,
         [](StW& t) {
             // The effect leaves no dialog open, since one left over would still be in front when
             // the next case picks its row.
             EXPECT_TRUE(t.studio().dialogs.new_project);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().dialogs.new_project);
         }},
        {"File", "Open Project…", [&](StW& t) { dialogs_before = t.ui().host().dialogs().size(); },
         [&](StW& t) {
             // The host keeps the dialogs it was asked for in a growing list, so the check is for
             // one more than before the pick, not for a fixed number.
             ASSERT_TRUE(t.pump_until([&] { return t.ui().host().dialogs().size() == dialogs_before + 1; }));
             EXPECT_EQ(t.ui().host().dialogs().back().title, "Open Project");
         }},
        {"File", "Switch Target",
         [](StW& t) {
             // The second target is a copy of the first with another name and entry, so it keeps
             // the same machine and tool. It is added to the manifest in memory only.
             auto second = t.studio().project->manifest.targets.front();
             second.name = "two";
             second.entry = "other.asm";
             t.studio().project->manifest.targets.push_back(second);
         },
         [](StW& t) {
             EXPECT_EQ(t.studio().session->active, "two");
             EXPECT_TRUE(t.pump_until(
                 [&] { return t.studio().editor.active_document().path == (t.root() / "other.asm").string(); }));
         }},
        {"File", "Settings…", none,
         [](StW& t) {
             // The dialog opens once its job has read the set-up and the settings.
             ASSERT_TRUE(t.pump_until([&] { return t.studio().dialogs.settings.has_value(); }));
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().dialogs.settings);
         }},
        {"File", "Set Up Machines…", none,
         [](StW& t) {
             EXPECT_TRUE(t.studio().setup_wizard.chooser);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().setup_wizard.chooser);
         }},
        {"File", "Set Up Commodore 64…", none,
         [](StW& t) {
             ASSERT_TRUE(t.studio().setup_wizard.wizard);
             EXPECT_EQ(t.studio().setup_wizard.wizard->machine, "c64");
             t.named(gui::NamedKey::Escape);
         }},
        {"File", "Set Up MEGA65…",
         [](StW& t) {
             // With the Escape that ended the case before, this makes two, as many as the Amiga
             // case presses before it expects the wizard to be gone.
             t.named(gui::NamedKey::Escape);
             ASSERT_FALSE(t.studio().setup_wizard.wizard);
         },
         [](StW& t) {
             ASSERT_TRUE(t.studio().setup_wizard.wizard);
             EXPECT_EQ(t.studio().setup_wizard.wizard->machine, "mega65");
             t.named(gui::NamedKey::Escape);
         }},
        {"File", "Set Up Amiga…",
         [](StW& t) {
             t.named(gui::NamedKey::Escape);
             ASSERT_FALSE(t.studio().setup_wizard.wizard);
         },
         [](StW& t) {
             ASSERT_TRUE(t.studio().setup_wizard.wizard);
             EXPECT_EQ(t.studio().setup_wizard.wizard->machine, "amiga");
             t.named(gui::NamedKey::Escape);
             t.named(gui::NamedKey::Escape);
             ASSERT_FALSE(t.studio().setup_wizard.wizard);
         }},
        {"File", "New File…", none,
         [](StW& t) {
             ASSERT_TRUE(t.studio().sidebar.edit);
             EXPECT_EQ(t.studio().sidebar.edit->kind, sidebar::TreeEdit::Kind::NewFile);
             t.type("fresh.asm");
             t.named(gui::NamedKey::Enter);
             // The job made the file, and its answer closed the field.
             EXPECT_TRUE(t.pump_until(
                 [&] { return std::filesystem::exists(t.root() / "fresh.asm") && !t.studio().sidebar.edit; }));
         }},
        {"File", "New Folder…", [](StW& t) { t.select_in_explorer(t.root() / "main.asm"); },
         [](StW& t) {
             ASSERT_TRUE(t.studio().sidebar.edit);
             EXPECT_EQ(t.studio().sidebar.edit->kind, sidebar::TreeEdit::Kind::NewFolder);
             t.type("parts");
             t.named(gui::NamedKey::Enter);
             // Both halves are needed: the folder can exist before the job's answer has closed the
             // field, and an open field would take the next case's keys.
             EXPECT_TRUE(t.pump_until(
                 [&] { return std::filesystem::is_directory(t.root() / "parts") && !t.studio().sidebar.edit; }));
         }},
        {"File", "Rename…", [](StW& t) { t.select_in_explorer(t.root() / "fresh.asm"); },
         [](StW& t) {
             ASSERT_TRUE(t.studio().sidebar.edit);
             EXPECT_EQ(t.studio().sidebar.edit->kind, sidebar::TreeEdit::Kind::Rename);
             // The rename is dropped, because the next case looks for the file under its old name.
             t.named(gui::NamedKey::Escape);
         }},
        {"File", "Move to Trash…", [](StW& t) { t.select_in_explorer(t.root() / "fresh.asm"); },
         [](StW& t) {
             EXPECT_TRUE(t.studio().dialogs.confirm);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().dialogs.confirm);
             EXPECT_TRUE(std::filesystem::exists(t.root() / "fresh.asm"));
         }},
        {"File", "Refresh Explorer", [](StW& t) { project::testing::write_file(t.root() / "late.asm", "; late\n"); },
         [](StW& t) { EXPECT_TRUE(t.pump_until([&] { return t.explorer_lists(t.root() / "late.asm"); })); }},
        {"File", "Add Folder to Explorer…", [&](StW& t) { t.ui().host().set_file_dialog_answer({extra.string()}); },
         [&](StW& t) {
             // back() has an element to return here, as the Open Project case has already recorded
             // a dialog.
             EXPECT_TRUE(
                 t.pump_until([&] { return t.ui().host().dialogs().back().title == "Add folder to Explorer"; }));
             EXPECT_TRUE(t.pump_until([&] { return t.notice() == "added extra to the Explorer"; })) << t.notice();
             // Takes the prepared answer away again, so that a later file dialog is not answered
             // with this folder.
             t.ui().host().set_file_dialog_answer({});
         }},
        {"File", "Remove Folder from Explorer", [&](StW& t) { t.select_in_explorer(extra); },
         [](StW& t) {
             // The folder is detached once its job has written the project file.
             EXPECT_TRUE(t.pump_until([&] {
                 return t.notice() == "removed extra from the Explorer; no files were deleted";
             })) << t.notice();
             EXPECT_TRUE(std::filesystem::is_directory(t.home() / "extra"));
         }},

        // Build
        {"Build", "Build", none,
         [](StW& t) {
             // The active target is now "two", whose entry other.asm cannot be assembled. The next
             // case needs the diagnostic this failure leaves.
             EXPECT_TRUE(t.pump_until([&] { return t.studio().build.status() == build::BuildStatus::Failed; }))
                 << static_cast<int>(t.studio().build.status());
         }},
        {"Build", "Next Diagnostic", [](StW& t) { t.type("gg"); },
         [](StW& t) {
             EXPECT_EQ(t.studio().editor.active_document().path, (t.root() / "other.asm").string());
             // The gg before the pick put the caret on the first line, so the move is the row's
             // doing. Lines count from 0 here: the faulty lda is the third line of other.asm,
             // index 2.
             EXPECT_EQ(t.caret_line(), 2u);
         }},
        {"Build", "Use Active File as Entry",
         [](StW& t) {
             t.studio().editor.open_file_at((t.root() / "main.asm").string(), 1, 1);
             // The row acts on the active document, so the pick has to wait until main.asm has
             // taken the place of other.asm.
             ASSERT_TRUE(t.pump_until(
                 [&] { return t.studio().editor.active_document().path == (t.root() / "main.asm").string(); }));
         },
         [](StW& t) {
             // A job writes the project file; its answer says so.
             EXPECT_TRUE(t.pump_until([&] { return t.notice().starts_with("entry is now main.asm"); })) << t.notice();
             // Read again from disk, since the manifest in memory would not show that the file was
             // written. Index 1 is the target added by the Switch Target case.
             auto reopened = project::Project::open(t.root());
             ASSERT_TRUE(reopened);
             EXPECT_EQ(reopened->manifest.targets.at(1).entry, "main.asm");
         }},
        // No emulator is installed here: the run offers to set it up on a card, which Escape closes.
        {"Build", "Build and Run", none,
         [](StW& t) {
             EXPECT_EQ(t.studio().after_build, AfterBuild::Run);
             EXPECT_TRUE(t.pump_until([&] {
                 // The build succeeds this time because the entry is now main.asm.
                 return t.studio().build.status() == build::BuildStatus::Succeeded && !t.studio().pending_build;
             }));
             EXPECT_TRUE(t.pump_until([&] { return t.studio().dialogs.confirm.has_value(); })) << t.notice();
             t.key(gui::Key::named(gui::NamedKey::Escape));
             EXPECT_FALSE(t.studio().dialogs.confirm);
         }},
        {"Build", "Run", none,
         [](StW& t) {
             // This row was inert at the top of the table; the successful build has since given it
             // something to run.
             EXPECT_TRUE(t.pump_until([&] { return t.studio().dialogs.confirm.has_value(); })) << t.notice();
             t.key(gui::Key::named(gui::NamedKey::Escape));
             EXPECT_FALSE(t.studio().dialogs.confirm);
         }},
        {"Build", "Create Distribution Image", none,
         [](StW& t) {
             // The image is done only when no build is waiting, none is running and the image
             // worker's slot is free; one of these alone can hold between the stages.
             EXPECT_TRUE(t.pump_until([&] {
                 return !t.studio().image_result && !t.studio().pending_build &&
                        t.studio().build.status() != build::BuildStatus::Running;
             }));
             const auto image = t.root() / "build" / "two.d64";
             // Three bytes fit main.asm: a two-byte load address and the single byte of rts.
             EXPECT_EQ(t.notice(), "created " + image.string() + " with 1 files (3 bytes of source data)");
             // The size of a standard 35-track D64 image: 683 sectors of 256 bytes.
             EXPECT_EQ(std::filesystem::file_size(image), 174'848u);
         }},

        // Window
        {"Window", "Hide Files", [](StW& t) { t.studio().sidebar_visible = true; },
         [](StW& t) { EXPECT_FALSE(t.studio().sidebar_visible); }},
        {"Window", "Show Files", none, [](StW& t) { EXPECT_TRUE(t.studio().sidebar_visible); }},
        {"Window", "Show Terminal", [](StW& t) { t.studio().terminal_visible = false; },
         [](StW& t) { EXPECT_TRUE(t.studio().terminal_visible); }},
        {"Window", "Hide Terminal", none, [](StW& t) { EXPECT_FALSE(t.studio().terminal_visible); }},
        {"Window", "Maximize Terminal", none,
         [](StW& t) {
             EXPECT_TRUE(t.studio().tool_rows_before_maximize);
             // The case before hid the terminal, so maximizing also has to bring it back.
             EXPECT_TRUE(t.studio().terminal_visible);
         }},
        {"Window", "Restore Terminal Height", none, [](StW& t) { EXPECT_FALSE(t.studio().tool_rows_before_maximize); }},
        {"Window", "Hide Terminal Manager", none, [](StW& t) { EXPECT_FALSE(t.studio().terminal_manager_visible); }},
        {"Window", "Show Terminal Manager", none, [](StW& t) { EXPECT_TRUE(t.studio().terminal_manager_visible); }},
        {"Window", "Open Start Page", none, [](StW& t) { EXPECT_TRUE(t.studio().editor.is_start_page_active()); }},
        {"Window", "Show Bottom Panel", [](StW& t) { t.studio().output_visible = false; },
         [](StW& t) { EXPECT_TRUE(t.studio().output_visible); }},
        {"Window", "Hide Bottom Panel", none, [](StW& t) { EXPECT_FALSE(t.studio().output_visible); }},
        {"Window", "Build Output", none,
         [](StW& t) {
             // The panel was hidden by the case before, so the row must open it as well as choose
             // the tab.
             EXPECT_TRUE(t.studio().output_visible);
             EXPECT_EQ(t.studio().bottom_tab, BottomTab::Build);
         }},
        {"Window", "Source Control", none, [](StW& t) { EXPECT_EQ(t.studio().bottom_tab, BottomTab::SourceControl); }},
        {"Window", "Search in Files…", none, [](StW& t) { EXPECT_EQ(t.studio().bottom_tab, BottomTab::Search); }},
        {"Window", "Cycle Theme", [&](StW& t) { theme_before = t.studio().theme.name; },
         // The theme arrives once its job has loaded it.
         [&](StW& t) { EXPECT_TRUE(t.pump_until([&] { return t.studio().theme.name != theme_before; })); }},
        {"Window", "Reveal Themes Folder…", none,
         [&](StW& t) {
             EXPECT_TRUE(test_support::wait_for_file(opened, std::chrono::seconds(20)));
             EXPECT_EQ(read_file(opened), (t.home() / "user" / ".config" / "tamlore-corvana" / "themes").string());
         }},
        {"Window", "Focus Terminal", none, [](StW& t) { EXPECT_EQ(t.studio().focus, Region::Terminal); }},
        {"Window", "Focus Editor", none, [](StW& t) { EXPECT_EQ(t.studio().focus, Region::Editor); }},
        {"Window", "Zoom In", [&](StW& t) { font = t.studio().editor.font_size; },
         [&](StW& t) { EXPECT_EQ(t.studio().editor.font_size, font + 1); }},
        {"Window", "Zoom Out", none, [&](StW& t) { EXPECT_EQ(t.studio().editor.font_size, font); }, Way::Keys},
        {"Window", "Zoom In", none, [&](StW& t) { EXPECT_EQ(t.studio().editor.font_size, font + 1); }, Way::Keys},
        {"Window", "Actual Size", none, [](StW& t) { EXPECT_EQ(t.studio().editor.font_size, 15); }, Way::Keys},

        // Help
        {"Help", "Keyboard Shortcuts…", none,
         [](StW& t) {
             EXPECT_TRUE(t.studio().dialogs.shortcuts);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().dialogs.shortcuts);
         }},
        {"Help", "Report a Problem…", none,
         [](StW& t) {
             EXPECT_TRUE(t.studio().report);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().report);
         }},
        {"Help", "About Tamlore Corvana", none,
         [](StW& t) {
             EXPECT_TRUE(t.studio().dialogs.about);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.studio().dialogs.about);
         }},

        // Last, as they change what leads the bar.
        {"Window", "File Manager", none,
         [](StW& t) { EXPECT_TRUE(t.pump_until([&] { return file_manager_tab::active(t.studio()); })); }},
        {"File", "Close Project", none, [](StW& t) { EXPECT_TRUE(t.pump_until([&] { return !t.studio().project; })); }},
    };

    // Every row the studio adds to the editor's menus has its case.
    std::set<std::pair<std::string, std::string>> editors;
    // The editor's own rows are collected to be left out below. Title and label are kept together,
    // so a studio row that shares a label with a row of another menu is still checked.
    for (const auto& menu : editor::modes::menu::table())
        for (const auto& entry : menu.entries)
            editors.emplace(menu.title, entry.label);
    for (const auto& [title, label] : bar_rows(studio())) {
        if (editors.contains({title, label}))
            continue;
        SCOPED_TRACE(title + " ▸ " + label);
        // An EXPECT, so that one run names all the rows without a case.
        EXPECT_TRUE(std::ranges::any_of(cases, [&](const StCase& c) { return c.title == title && c.label == label; }))
            << "no effect written down for this row";
    }
    walk_menu_cases(*this, headless(), studio(), cases);
}

} // namespace
} // namespace studio::app::testing
