// Where the keys go in the File Manager tab, headless, as a user presses and points: after a menu of the bar
// closes, after a chord the studio answered, and for the chords the tab's card and menus show.

#include "app/drawn_texts.hpp"
#include "app/file_manager_window.hpp"
#include "app/menu_keys.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>

#include <ui/keys/control_chords.hpp>

#include <gui/headless.hpp>

#include <set>

namespace studio::app::testing {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::PaneId;

class FileManagerKeys : public FileManagerWindow {
  protected:
    void SetUp() override {
        FileManagerWindow::SetUp();
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            home_.write(std::string("demo/") + name, "text\n");
        show();
        const auto keys = menu_keys(menu_bar::studio_menus(app()), "Window", "File Manager");
        ASSERT_FALSE(keys.empty());
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty();
        }));
    }
    fm::App& files() { return fm_app(); }
    ::file_manager::PaneState& left() { return files().pane(PaneId::Left); }

    // A press on a row of the left pane where the pane draws its name.
    void click_row(std::string_view name) {
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(*ui_))
            if (text == name && bounds.top() > bar_height(app()))
                at = bounds;
        ASSERT_TRUE(at) << name << " is not drawn";
        (*ui_)->click(at->center());
        (*ui_)->render();
    }
    void chord(std::string_view symbols) {
        const auto keys = ui::keys::chord_keys(1, symbols);
        press(gui::Key::character(keys.key), keys.modifiers);
    }
    bool transfer_dialog() { return files().dialog && std::holds_alternative<fm::dialog::Transfer>(*files().dialog); }
};

TEST_F(FileManagerKeys, AfterAMenuClosesByEscapeAClickInAPaneGivesItTheKeys) {
    ASSERT_TRUE(open_menu_by_pointer(*ui_, app(), "File"));
    press(gui::Key::named(gui::NamedKey::Escape));
    click_row("main.asm");
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app().menu_bar)) << "the bar stayed armed";
    ASSERT_TRUE(left().cursor);
    EXPECT_EQ(left().entry(*left().cursor)->name, "main.asm");
    // F5 copies to the other pane, and the dialog's first Escape closes it.
    press(gui::Key::named(gui::NamedKey::F5));
    ASSERT_TRUE(transfer_dialog());
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_FALSE(files().dialog);
    // Down moves in the pane; it opens no menu.
    press(gui::Key::named(gui::NamedKey::ArrowDown));
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app().menu_bar));
}

TEST_F(FileManagerKeys, F10ThenAClickInAPaneClosesTheBarAndTheNextDialogHearsEscape) {
    press(gui::Key::named(gui::NamedKey::F10));
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Armed>(app().menu_bar));
    click_row("main.asm");
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app().menu_bar));
    chord("⌘,");
    ASSERT_TRUE(run_until([&] { return app().dialogs.settings.has_value(); }));
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_FALSE(app().dialogs.settings.has_value());
}

TEST_F(FileManagerKeys, AChordTheStudioAnsweredLeavesNoModifierHeldInThePanes) {
    click_row("a.txt");
    gui::Modifiers held;
    held.control = held.shift = true;
    (*ui_)->send(gui::Event(gui::keyboard::Event(gui::keyboard::ModifiersChanged{held})));
    press(gui::Key::character(","), held);
    ASSERT_TRUE(run_until([&] { return app().dialogs.settings.has_value(); }));
    (*ui_)->send(gui::Event(gui::keyboard::Event(gui::keyboard::ModifiersChanged{})));
    press(gui::Key::named(gui::NamedKey::Escape));
    ASSERT_FALSE(app().dialogs.settings.has_value());
    EXPECT_EQ(files().modifiers, 0u);
    // A plain click then selects nothing from the old cursor.
    click_row("c.txt");
    EXPECT_LE(left().selection.size(), 1u);
    ASSERT_TRUE(left().cursor);
    EXPECT_EQ(left().entry(*left().cursor)->name, "c.txt");
}

TEST_F(FileManagerKeys, TheTabsCardAndMenusShowOnlyTheChordsThatDoWhatTheySayThere) {
    // The studio answers these first while the tab is in front: its Build, Run, Settings, zoom, Keyboard
    // Shortcuts and quit.
    for (const char* studios : {"⌘B", "⌘R", "⌘,", "⌘=", "⌘+", "⌘-", "⌘0", "⇧⌘H", "⌃⌘T", "⌘Q"})
        EXPECT_TRUE(files().host_takes(studios)) << studios;
    for (const char* own : {"⌘D", "⌘A"})
        EXPECT_FALSE(files().host_takes(own)) << own;

    ASSERT_TRUE(pick(*ui_, app(), "Help", "Keyboard Shortcuts", Way::Keys));
    ASSERT_EQ(files().card, fm::Card::Shortcuts);
    std::set<std::string> drawn;
    for (const auto& [bounds, text] : drawn_texts(*ui_))
        drawn.insert(text);
    EXPECT_TRUE(drawn.contains("Bookmark / unbookmark the current folder"));
    EXPECT_TRUE(drawn.contains("Ctrl+Shift+D"));
    for (const char* gone :
         {"Run the file or disk image under the cursor", "Go to a bookmark or recent folder", "Settings",
          "Text size larger / smaller / default", "This help", "Next theme", "Show / hide the menu bar"})
        EXPECT_FALSE(drawn.contains(gone)) << gone;
    press(gui::Key::named(gui::NamedKey::Escape));
    ASSERT_EQ(files().card, fm::Card::None);

    // No row of the file manager's menus shows a chord the studio answers; the ones they show work here.
    for (const auto& [title, label] :
         {std::pair{"View", "Larger Text"}, std::pair{"View", "Smaller Text"}, std::pair{"View", "Default Text Size"},
          std::pair{"File", "Run"}, std::pair{"Go", "Go to Bookmark or Recent…"},
          std::pair{"Help", "Keyboard Shortcuts"}}) {
        const auto row = bar_row(app(), title, label);
        ASSERT_TRUE(row) << label;
        EXPECT_EQ(row->shortcut, std::nullopt) << label;
    }
    EXPECT_EQ(bar_row(app(), "Go", "Bookmark This Folder")->shortcut, "Ctrl+Shift+D");
    chord("⌘D");
    EXPECT_FALSE(files().config.places.bookmarks.empty()) << "Ctrl+Shift+D bookmarked nothing";
    EXPECT_EQ(bar_row(app(), "Edit", "Select All")->shortcut, "Ctrl+Shift+A");
    chord("⌘A");
    EXPECT_GE(left().selection.size(), 3u) << "Ctrl+Shift+A selected nothing";
}

} // namespace
} // namespace studio::app::testing
