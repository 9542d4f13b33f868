/*
 * Checks the menu bar that menu_specs builds from the application's state: which items are
 * enabled, what they are called, which shortcuts they show and which command they send. The tests
 * find items by their visible label, change the state by messages or by writing to App directly,
 * then build the menus again to see the difference. The fixture puts its files on disk before it
 * runs the harness's first task, so the left pane already lists them when a test clicks one.
 * Choosing a command is tested apart from showing it, because the state can change between the
 * two.
 */
#include "app_harness.hpp"

#include <file_manager/app/menu_bar.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;

// A copy of the item, so that it outlives the menus it was found in.
std::optional<ui::menu::Item<Message>> item(const std::vector<ui::menu::Menu<Message>>& menus, std::string_view label,
                                            std::size_t* menu_at = nullptr, std::size_t* item_at = nullptr) {
    // The first match in menu order wins. Entries that hold some other alternative of the variant
    // are passed over, since get_if gives null for them.
    for (std::size_t i = 0; i < menus.size(); ++i) {
        for (std::size_t j = 0; j < menus[i].entries.size(); ++j) {
            const auto* found = std::get_if<ui::menu::Item<Message>>(&menus[i].entries[j]);
            if (found != nullptr && found->label == label) {
                // Both positions are written when menu_at is given, so a caller passes both
                // pointers or neither.
                if (menu_at != nullptr) {
                    *menu_at = i;
                    *item_at = j;
                }
                return *found;
            }
        }
    }
    return std::nullopt;
}

class MenuBarTest : public ::testing::Test {
  protected:
    MenuBarTest() {
        std::ofstream(harness.left_folder() / "notes.txt") << "text";
        std::ofstream(harness.left_folder() / "tool.sh") << "echo";
        fs::permissions(harness.left_folder() / "tool.sh", fs::perms(0755));
        harness.run(std::move(harness.first_task));
    }
    App& app() { return harness.app(); }
    // Builds the menus afresh on each call, so it sees the state as it is now. A label that is not
    // found fails the test as well as returning false; without that, a misspelt label would
    // satisfy EXPECT_FALSE.
    bool enabled(std::string_view label) {
        const auto found = item(menu::menu_specs(app()), label);
        EXPECT_TRUE(found) << label;
        return found && found->enabled;
    }
    // Moves the cursor the way a click does, so that the update's opener check runs.
    void click(std::string_view name) {
        harness.send(msg::RowClicked{PaneId::Left, harness.entry_named(PaneId::Left, name)->id});
    }
    AppHarness harness;
};

TEST_F(MenuBarTest, WithNothingUnderTheCursorTheEntryCommandsAreDisabled) {
    const auto menus = menu::menu_specs(app());
    // Stops the test here on a wrong count, because the next lines index the first and the fifth
    // menu.
    ASSERT_EQ(menus.size(), 5u);
    EXPECT_EQ(menus[0].title, "File");
    EXPECT_EQ(menus[4].title, "Help");
    for (const char* label : {"Rename…", "Move to Trash", "Copy to the Other Pane", "Move to the Other Pane", "Run",
                              "Open with Default App"}) {
        EXPECT_FALSE(enabled(label)) << label;
    }
    EXPECT_TRUE(enabled("New Disk Image…"));
    EXPECT_TRUE(enabled("Quit"));
    EXPECT_FALSE(enabled("Next Theme")) << "the studio owns the theme";
}

TEST_F(MenuBarTest, ShortcutsReadAsThisSystemPressesThem) {
    const auto menus = menu::menu_specs(app());
    // Modifiers are written in the order Ctrl, Shift, Alt before the key, and a key without a
    // letter shows as its name or as an arrow.
    EXPECT_EQ(item(menus, "Run")->shortcut, "Ctrl+Shift+R");
    EXPECT_EQ(item(menus, "Keyboard Shortcuts")->shortcut, "Ctrl+Shift+Alt+H");
    EXPECT_EQ(item(menus, "Next Theme")->shortcut, "Ctrl+Alt+T");
    EXPECT_EQ(item(menus, "Go to Bookmark or Recent…")->shortcut, "Ctrl+Shift+B");
    EXPECT_EQ(item(menus, "Back")->shortcut, "Alt+←");
    EXPECT_EQ(item(menus, "Rename…")->shortcut, "F2");
    EXPECT_EQ(item(menus, "Parent Folder")->shortcut, "Backspace");
}

TEST_F(MenuBarTest, TheOpenerIsOfferedOnceTheCursorEntryWasChecked) {
    click("notes.txt");
    EXPECT_TRUE(enabled("Open with Default App"));
    EXPECT_TRUE(enabled("Run"));
    EXPECT_TRUE(enabled("Rename…"));
    click("tool.sh");
    EXPECT_FALSE(enabled("Open with Default App")) << "it would run";
}

TEST_F(MenuBarTest, CommandsAreCheckedAgainWhenChosen) {
    click("notes.txt");
    ASSERT_TRUE(enabled("Rename…"));
    ASSERT_TRUE(menu::command(app(), Command::Rename));
    // With the cursor and the selection both gone, Rename has no entry to work on, which is the
    // state a menu opened earlier would not show.
    app().left.cursor.reset();
    app().left.selection.clear();
    EXPECT_FALSE(menu::command(app(), Command::Rename)) << "disabled since the menu was built";
    harness.send(msg::MenuCommand{Command::Rename});
    EXPECT_FALSE(app().dialog);

    // Settings needs no entry, so it shows that the same message does act when its command is
    // enabled.
    harness.send(msg::MenuCommand{Command::Settings});
    EXPECT_EQ(app().card, Card::Settings);
}

// Every command is offered by exactly one menu item, and that item sends the command itself.
TEST_F(MenuBarTest, EveryCommandHasOneItem) {
    std::map<Command, int> items;
    for (const auto& menu : menu::menu_specs(app())) {
        for (const auto& entry : menu.entries) {
            const auto* shown = std::get_if<ui::menu::Item<Message>>(&entry);
            if (shown == nullptr)
                continue;
            const auto* sent = std::get_if<msg::MenuCommand>(&shown->message);
            ASSERT_NE(sent, nullptr) << shown->label;
            ++items[sent->command];
        }
    }
    // Steps through the enumerators by number, so they must be consecutive from NewFile to About.
    // A command without an item reads as 0 from the map and fails, as does one offered twice.
    for (auto command = Command::NewFile; command <= Command::About;
         command = static_cast<Command>(static_cast<int>(command) + 1))
        EXPECT_EQ(items[command], 1) << static_cast<int>(command);
}

TEST_F(MenuBarTest, TextSizeBoundsAndLabelsFollowTheState) {
    app().text_size = max_text_size;
    EXPECT_FALSE(enabled("Larger Text"));
    app().text_size = min_text_size;
    EXPECT_FALSE(enabled("Smaller Text"));
    app().text_size = default_text_size;
    EXPECT_FALSE(enabled("Default Text Size"));
    EXPECT_TRUE(enabled("Larger Text"));

    // The label names what choosing the item would do, so a changed state is looked up under the
    // opposite label.
    EXPECT_NE(item(menu::menu_specs(app()), "Show Hidden Files"), std::nullopt);
    app().left.show_hidden = true;
    EXPECT_NE(item(menu::menu_specs(app()), "Hide Hidden Files"), std::nullopt);
    app().dock_hidden = true;
    EXPECT_NE(item(menu::menu_specs(app()), "Show Notices & Transfers"), std::nullopt);
    EXPECT_NE(item(menu::menu_specs(app()), "Bookmark This Folder"), std::nullopt);
    harness.send(msg::ToggleBookmark{PaneId::Left});
    EXPECT_NE(item(menu::menu_specs(app()), "Remove Bookmark"), std::nullopt);
}

} // namespace
} // namespace file_manager::app
