// Every row of the file manager's menu table picked in the studio's bar with its tab in front, the user's way,
// headless: what each does to the panes, the folders on disk, the cards and dialogs it shows. Rows that could do
// nothing now are checked drawn disabled and inert; the two the studio leaves out are checked absent.

#include "app/file_manager_window.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/menu_bar.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <test_support/file_wait.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

namespace studio::app::testing {
namespace {

namespace fm = ::file_manager::app;
namespace fs = std::filesystem;
using ::file_manager::PaneId;

// Builds one File Manager tab in the studio's headless window and runs a table of menu cases
// against it. Each case names a row by title and label, may prepare the panes first, and then
// checks the effect in the application's state, in the folders on disk or in both. The cases share
// one window and one demo folder, so what a case leaves behind is the starting point of the next.
// The accessors are public because the lambdas of the table are not members of the class and reach
// the fixture through them.
class FileManagerMenuWalk : public FileManagerWindow {
  public:
    Ui& headless() { return *ui_; }
    StudioApp& studio() { return app(); }
    fm::App& files() { return fm_app(); }
    const fs::path& root() const { return root_; }
    const fs::path& home() const { return home_.path(); }
    ::file_manager::PaneState& active() { return files().pane(files().active); }
    // Comparing two fs::path values compares their text, not the folders on disk, so the location
    // is made absolute before the cases compare it with root() or its parent.
    fs::path folder_of(PaneId pane) { return fs::absolute(::file_manager::path_of(files().pane(pane).location.id)); }
    fs::path active_folder() { return folder_of(files().active); }
    void key(gui::NamedKey named) { press(gui::Key::named(named)); }
    bool wait(const std::function<bool()>& done) { return run_until(done); }

    // A press on a row of the active pane, where the pane draws its name.
    void click_row(std::string_view name) {
        // The name must be among the pane's rows before its drawn text is looked up, since an
        // earlier case may have changed the folder and the listing may still be catching up.
        ASSERT_TRUE(run_until([&] {
            return std::ranges::any_of(active().rows(), [&](const auto& row) { return row.entry->name == name; });
        }));
        // The loop does not stop at the first match, so the last text drawn with this name below
        // the bar wins. Texts within the bar's height are passed over.
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(*ui_))
            if (text == name && bounds.top() > bar_height(app()))
                at = bounds;
        ASSERT_TRUE(at) << name << " is not drawn";
        (*ui_)->click(at->center());
        (*ui_)->render();
        // The cases that follow act on the entry at the cursor, so this proves that the press
        // reached the wanted row of the active pane and not merely some place in the window.
        ASSERT_TRUE(active().cursor);
        ASSERT_EQ(active().entry(*active().cursor)->name, name);
    }
    // False both when no dialog is open and when one of another kind is. The optional is tested
    // first because the variant inside may be read only when there is one.
    template <class Dialog> bool fm_dialog() {
        return fm_app().dialog && std::holds_alternative<Dialog>(*fm_app().dialog);
    }
};

using FmCase = MenuCase<FileManagerMenuWalk>;
using FmW = FileManagerMenuWalk;

TEST_F(FileManagerMenuWalk, EveryRowOfTheFileManagersTableDoesWhatItSays) {
    home_.write("demo/notes.txt", "notes\n");
    home_.write("demo/moving.txt", "moving\n");
    // A one-line BASIC program loaded at $0801: 10 PRINT "HI".
    home_.write("demo/hello.prg", std::string("\x01\x08\x0c\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 14));
    // The leading dot is what makes this entry hidden, so it is listed only between the Show and
    // Hide Hidden Files cases.
    home_.write("demo/.hidden-notes", "h");
    const auto bin = home_ / "bin";
    fs::create_directories(bin);
    const auto opened = home_ / "opened.txt";
    {
        // The inner block closes the stream before the script is used: its text is then flushed,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream opener(bin / "xdg-open");
        // The script writes its argument to a .part file and renames it, so opened.txt appears
        // with its whole content at once. The printf adds no newline, which lets the content be
        // compared with the path exactly.
        opener << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '" << opened.string()
               << ".part' '" << opened.string() << "'\n";
    }
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string because the pointer from getenv may no longer hold the old value after
    // setenv. PATH has to be set when the test starts.
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    struct RestorePath {
        std::string path;
        ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
    } restore{old_path};

    show();
    ASSERT_TRUE(pick(headless(), app(), "Window", "File Manager", Way::Keys));
    // The conditions are evaluated left to right, so the file manager is reached into only once it
    // exists. Waiting for rows as well means the first listing has arrived.
    ASSERT_TRUE(run_until(
        [&] { return app().file_manager.app && file_manager_tab::active(app()) && !fm_app().left.rows().empty(); }));
    // Cases compare the active pane's folder with root() and the other side with PaneId::Right, so
    // the walk has to begin on the left.
    ASSERT_EQ(fm_app().active, PaneId::Left);
    // The baseline of the four text size cases, which expect size + 1, size, size - 1 and size
    // again. Each Default Text Size after a change also brings the next case back to this value.
    const float size = fm_app().text_size;
    // An empty function: as the preparation it means there is nothing to set up, and a case that
    // has it as the effect too is a row expected to be disabled.
    const auto none = std::function<void(FmW&)>{};
    // Filled by the preparation of the first Swap Sides and read by the effects of both. The
    // lambdas hold it by reference and run only in the walk, so it is declared outside the table.
    std::optional<::file_manager::Location> left_before;

    // The order matters. Default Text Size is first expected disabled and later working, a Show
    // row comes before the Hide row that replaces it, and Back needs the step that Parent Folder
    // made. Quit stands last because it ends the session.
    const std::vector<FmCase> cases{
        // Nothing behind or ahead yet, no remote mount or machine, the text at its default size.
        {"Go", "Back", none, none},
        {"Go", "Forward", none, none},
        {"Go", "Disconnect Remote Mount…", none, none},
        {"Go", "Disconnect Retro Target…", none, none},
        {"View", "Default Text Size", none, none},

        // View
        {"View", "Larger Text", none, [&](FmW& t) { EXPECT_EQ(t.files().text_size, size + 1); }},
        {"View", "Default Text Size", none, [&](FmW& t) { EXPECT_EQ(t.files().text_size, size); }},
        {"View", "Smaller Text", none, [&](FmW& t) { EXPECT_EQ(t.files().text_size, size - 1); }, Way::Keys},
        {"View", "Default Text Size", none, [&](FmW& t) { EXPECT_EQ(t.files().text_size, size); }, Way::Keys},
        {"View", "Swap Sides", [&](FmW& t) { left_before = t.files().left.location; },
         [&](FmW& t) {
             // Both sides are checked, which relies on the panes starting in different folders:
             // with the same folder on each side the second check would fail even after a correct
             // swap.
             EXPECT_EQ(t.files().right.location.id, left_before->id);
             EXPECT_NE(t.files().left.location.id, left_before->id);
         }},
        {"View", "Swap Sides", none, [&](FmW& t) { EXPECT_EQ(t.files().left.location.id, left_before->id); }},
        {"View", "Show Hidden Files", none,
         [](FmW& t) {
             EXPECT_TRUE(t.active().show_hidden);
             // The flag alone would not show that the listing follows it, so the rows are searched
             // for the dotted file as well.
             EXPECT_TRUE(std::ranges::any_of(t.active().rows(),
                                             [](const auto& row) { return row.entry->name == ".hidden-notes"; }));
         }},
        {"View", "Hide Hidden Files", none, [](FmW& t) { EXPECT_FALSE(t.active().show_hidden); }},
        {"View", "Hide Notices & Transfers", none, [](FmW& t) { EXPECT_TRUE(t.files().dock_hidden); }},
        {"View", "Show Notices & Transfers", none, [](FmW& t) { EXPECT_FALSE(t.files().dock_hidden); }},

        // Help
        {"Help", "Keyboard Shortcuts", none,
         [](FmW& t) {
             EXPECT_EQ(t.files().card, fm::Card::Shortcuts);
             t.key(gui::NamedKey::Escape);
             EXPECT_EQ(t.files().card, fm::Card::None);
         }},
        {"Help", "File Manager Preferences…", none,
         [](FmW& t) {
             // This is the row the file manager's own table calls Settings…, so it opens the
             // Settings card under its studio label.
             EXPECT_EQ(t.files().card, fm::Card::Settings);
             t.key(gui::NamedKey::Escape);
         }},
        {"Help", "Third-Party Licences", none,
         [](FmW& t) {
             EXPECT_EQ(t.files().card, fm::Card::Licences);
             t.key(gui::NamedKey::Escape);
         }},
        {"Help", "About Tamlore File Manager", none,
         [](FmW& t) {
             EXPECT_EQ(t.files().card, fm::Card::About);
             t.key(gui::NamedKey::Escape);
             EXPECT_EQ(t.files().card, fm::Card::None);
         }},

        // Go
        {"Go", "Go to Bookmark or Recent…", none,
         [](FmW& t) {
             EXPECT_TRUE(t.files().picker);
             t.key(gui::NamedKey::Escape);
             EXPECT_FALSE(t.files().picker);
         }},
        {"Go", "Bookmark This Folder", none, [](FmW& t) { EXPECT_EQ(t.files().config.places.bookmarks.size(), 1u); }},
        {"Go", "Remove Bookmark", none, [](FmW& t) { EXPECT_TRUE(t.files().config.places.bookmarks.empty()); }},
        {"Go", "Connections…", none,
         [](FmW& t) {
             EXPECT_EQ(t.files().card, fm::Card::Connections);
             t.key(gui::NamedKey::Escape);
             EXPECT_EQ(t.files().card, fm::Card::None);
         }},

        // File: new entries in the active pane's folder
        {"File", "New File…", none,
         [](FmW& t) {
             // ASSERT leaves the lambda when the dialog is missing, so the name and Enter are not
             // sent to whatever else has the keys.
             ASSERT_TRUE(t.fm_dialog<fm::dialog::Create>());
             t.headless()->type_text("made.txt");
             t.key(gui::NamedKey::Enter);
             EXPECT_TRUE(t.wait([&] { return fs::is_regular_file(t.root() / "made.txt"); }));
         }},
        {"File", "New Folder…", none,
         [](FmW& t) {
             ASSERT_TRUE(t.fm_dialog<fm::dialog::Create>());
             // Files, folders and disk images share the Create dialog, and only its kind tells
             // which of them the row asked for.
             EXPECT_EQ(std::get<fm::dialog::Create>(*t.files().dialog).kind, fm::CreateKind::Folder);
             t.headless()->type_text("made-dir");
             t.key(gui::NamedKey::Enter);
             EXPECT_TRUE(t.wait([&] { return fs::is_directory(t.root() / "made-dir"); }));
         }},
        {"File", "New Disk Image…", none,
         [](FmW& t) {
             ASSERT_TRUE(t.fm_dialog<fm::dialog::Create>());
             EXPECT_EQ(std::get<fm::dialog::Create>(*t.files().dialog).kind, fm::CreateKind::DiskImage);
             t.key(gui::NamedKey::Escape);
             EXPECT_FALSE(t.files().dialog);
         }},
        {"Edit", "Select All", none, [](FmW& t) { EXPECT_EQ(t.active().selection.size(), t.active().rows().size()); }},

        // File and Edit: the entry at the cursor
        {"File", "Rename…", [](FmW& t) { t.click_row("notes.txt"); },
         [](FmW& t) {
             EXPECT_TRUE(t.fm_dialog<fm::dialog::Rename>());
             t.key(gui::NamedKey::Escape);
             EXPECT_FALSE(t.files().dialog);
         }},
        {"File", "Move to Trash", [](FmW& t) { t.click_row("notes.txt"); },
         [](FmW& t) {
             EXPECT_TRUE(t.fm_dialog<fm::dialog::Delete>());
             t.key(gui::NamedKey::Escape);
             // Escape must leave the file in place, and the hex viewer, default app and copy cases
             // below still need notes.txt.
             EXPECT_TRUE(fs::exists(t.root() / "notes.txt"));
         }},
        {"File", "Open in Hex Viewer", [](FmW& t) { t.click_row("notes.txt"); },
         [](FmW& t) {
             EXPECT_TRUE(t.files().hex);
             EXPECT_EQ(t.files().card, fm::Card::Hex);
             t.key(gui::NamedKey::Escape);
             EXPECT_EQ(t.files().card, fm::Card::None);
         }},
        {"File", "Open with Default App",
         [&](FmW& t) {
             t.files().run.opener = bin / "xdg-open";
             t.click_row("notes.txt");
             ASSERT_TRUE(t.wait([&] {
                 const auto row = bar_row(t.studio(), "File", "Open with Default App");
                 return row && row->enabled;
             }));
         },
         [&](FmW& t) {
             EXPECT_TRUE(test_support::wait_for_file(opened, std::chrono::seconds(20)));
             EXPECT_EQ(read_file(opened), (t.root() / "notes.txt").string());
             // The notice is a separate result from the script's file, so it gets its own wait.
             EXPECT_TRUE(t.wait([&] {
                 return std::ranges::any_of(t.files().notices, [](const auto& notice) {
                     return notice.text == "Opened notes.txt in its default app.";
                 });
             }));
         }},
        // A C64 program with no emulator or machine set up: each run asks for the set-up it needs.
        {"File", "Run", [](FmW& t) { t.click_row("hello.prg"); },
         [](FmW& t) {
             // Waits for the card and the prompt together, since the next line dereferences the
             // prompt.
             ASSERT_TRUE(t.wait([&] { return t.files().card == fm::Card::RunPrompt && t.files().run.prompt; }));
             EXPECT_TRUE(std::holds_alternative<::file_manager::run_choices::EmulatorMissing>(*t.files().run.prompt))
                 << t.files().run.prompt->index();
         }},
        {"File", "Run on Machine", [](FmW& t) { t.key(gui::NamedKey::Escape); },
         [](FmW& t) {
             // The preparation only closes the previous prompt with Escape. It clicks no row, so
             // this case relies on the cursor still standing on hello.prg.
             ASSERT_TRUE(t.wait([&] { return t.files().card == fm::Card::RunPrompt && t.files().run.prompt; }));
             EXPECT_TRUE(std::holds_alternative<::file_manager::run_choices::MachineMissing>(*t.files().run.prompt))
                 << t.files().run.prompt->index();
         }},
        {"Edit", "Copy to the Other Pane",
         [](FmW& t) {
             t.key(gui::NamedKey::Escape);
             t.click_row("notes.txt");
         },
         [](FmW& t) {
             ASSERT_TRUE(t.fm_dialog<fm::dialog::Transfer>());
             t.key(gui::NamedKey::Enter);
             EXPECT_TRUE(t.wait([&] { return read_file(t.folder_of(PaneId::Right) / "notes.txt") == "notes\n"; }));
             EXPECT_TRUE(fs::exists(t.root() / "notes.txt"));
         }},
        {"Edit", "Move to the Other Pane", [](FmW& t) { t.click_row("moving.txt"); },
         [](FmW& t) {
             ASSERT_TRUE(t.fm_dialog<fm::dialog::Transfer>());
             t.key(gui::NamedKey::Enter);
             // A move is done only when the content has arrived on the right and the source is
             // gone, so both are awaited in one condition.
             EXPECT_TRUE(t.wait([&] {
                 return read_file(t.folder_of(PaneId::Right) / "moving.txt") == "moving\n" &&
                        !fs::exists(t.root() / "moving.txt");
             }));
         }},

        // Go: up and back again
        {"Go", "Parent Folder", none,
         [](FmW& t) { EXPECT_TRUE(t.wait([&] { return t.active_folder() == t.root().parent_path(); })); }},
        {"Go", "Back", none,
         [](FmW& t) { EXPECT_TRUE(t.wait([&] { return t.active_folder() == fs::absolute(t.root()); })); }},
        {"Go", "Forward", none,
         [](FmW& t) { EXPECT_TRUE(t.wait([&] { return t.active_folder() == t.root().parent_path(); })); }},

        // Nothing is edited: the studio quits.
        {"File", "Quit", none,
         [](FmW& t) { EXPECT_TRUE(t.wait([&] { return t.headless()->host().exit_requested(); })); }},
    };

    // The studio draws its own theme and its bar always, so it leaves out these two.
    const std::set<std::string_view> left_out{"Next Theme", "Hide Menu Bar"};
    // Read before the walk, while the tab is in front, so it reflects the same starting state as
    // the menu table it is compared with.
    const auto offered = bar_rows(app());
    for (const auto& menu : fm::menu::menu_specs(fm_app()))
        for (const auto& entry : menu.entries) {
            const auto* item = std::get_if<ui::menu::Item<fm::Message>>(&entry);
            if (!item)
                continue;
            SCOPED_TRACE(menu.title + " ▸ " + item->label);
            // The studio's bar shows this row under another label, and both the bar and the cases
            // are searched by that one.
            const std::string label = item->label == "Settings…" ? "File Manager Preferences…" : item->label;
            const bool in_bar = std::ranges::find(offered, std::pair(menu.title, label)) != offered.end();
            // Two booleans that must differ: Next Theme is left out, so it must not be in the bar,
            // while Swap Sides is not left out, so it must be.
            EXPECT_NE(left_out.contains(label), in_bar);
            if (!left_out.contains(label)) {
                // A row added to the file manager's menus fails here until a case with its title
                // and label is written. A case expecting the row disabled counts too.
                EXPECT_TRUE(std::ranges::any_of(cases, [&](const FmCase& c) {
                    return c.title == menu.title && c.label == label;
                })) << "no effect written down for this row";
            }
        }
    walk_menu_cases(*this, headless(), app(), cases);
}

} // namespace
} // namespace studio::app::testing
