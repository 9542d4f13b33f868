/*
 * Checks the menu bar that studio_menu_specs builds from a MenuState, the part of the program that
 * leads, and that part's own menus. Messages are plain strings here, so a test can read from an
 * item's message which function made it and whether it was wrapped. Each test fills a state,
 * builds the menus and reads them back through titles, entries and find. The menus reflect the
 * state at the moment of the call, so a changed state needs a new call.
 */
#include <studio/menus/studio_menus.hpp>

#include <gtest/gtest.h>

namespace studio::menus {
namespace {

using Message = std::string;
using Item = ui::menu::Item<Message>;

// Three makers in the order the struct takes them: one for studio commands, one for machine
// messages, and one that wraps the message of a chosen item. An editor item carrying "e3"
// therefore ends up sending "chosen e3".
MenuMessages<Message> messages() {
    return {[](Command c) { return "cmd " + std::to_string(static_cast<int>(c)); },
            [](build::machine::Message m) { return "machine " + std::to_string(static_cast<int>(m.kind)); },
            [](Message inner) { return "chosen " + inner; }};
}

// Quit is a studio command and passes through the wrapper as well, which is why both prefixes
// appear.
std::string quit_message() {
    return "chosen cmd " + std::to_string(static_cast<int>(Command::Quit));
}

std::vector<std::string> titles(const std::vector<Menu<Message>>& menus) {
    std::vector<std::string> out;
    for (const auto& menu : menus) {
        out.push_back(menu.title);
    }
    return out;
}

// "label" for items ("label [shortcut]" with one, "-" for separators, "(x)" around disabled ones).
std::vector<std::string> entries(const Menu<Message>& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu.entries) {
        // An entry is either an item or a separator, so a null result here means a separator.
        const auto* item = std::get_if<Item>(&entry);
        if (!item) {
            out.push_back("-");
            continue;
        }
        std::string text = item->label + (item->shortcut ? " [" + *item->shortcut + "]" : "");
        // The brackets go around the shortcut too: a disabled Rename with F2 reads "(Rename…
        // [F2])".
        out.push_back(item->enabled ? text : "(" + text + ")");
    }
    return out;
}

// Returns the first item with exactly this label, going through the menus in bar order; menu
// titles are not compared, so "Build" finds the item and not the menu. The pointer points into the
// given menus and dangles once they are reassigned or destroyed. Null means no such item, which
// the tests also use to prove that an entry was dropped.
const Item* find(const std::vector<Menu<Message>>& menus, std::string_view label) {
    for (const auto& menu : menus) {
        for (const auto& entry : menu.entries) {
            if (const auto* item = std::get_if<Item>(&entry); item && item->label == label) {
                return item;
            }
        }
    }
    return nullptr;
}

TEST(StudioMenus, WithoutAProjectTheBarIsASmallFileMenuAndTheStudioMenus) {
    MenuState state;
    // A default state with no leading menus: the whole bar comes from the studio. What stays
    // enabled in File is creating or opening a project, settings, the machine setups and Quit.
    auto menus = studio_menu_specs<Message>(state, Leading::NoProject, {}, messages());
    EXPECT_EQ(titles(menus), (std::vector<std::string>{"File", "Build", "Machine", "Window", "Help"}));
    EXPECT_EQ(entries(menus[0]), (std::vector<std::string>{"New Project… [Ctrl+Shift+Alt+N]",
                                                           "Open Project… [Ctrl+Shift+Alt+O]",
                                                           "(Open Recent Project…)",
                                                           "(Close Project)",
                                                           "(Switch Target [Ctrl+Shift+Alt+T])",
                                                           "Settings… [Ctrl+Shift+,]",
                                                           "Set Up Machines…",
                                                           "Set Up Commodore 64…",
                                                           "Set Up MEGA65…",
                                                           "Set Up Amiga…",
                                                           "-",
                                                           "(New File…)",
                                                           "(New Folder…)",
                                                           "(Rename… [F2])",
                                                           "(Move to Trash… [Del])",
                                                           "(Refresh Explorer)",
                                                           "-",
                                                           "(Add Folder to Explorer…)",
                                                           "(Remove Folder from Explorer)",
                                                           "-",
                                                           "Quit [Ctrl+Shift+Q]"}));
    // These items sit in various menus and must be present but greyed out without a project. The
    // null check comes first because the next line dereferences the item.
    for (const char* disabled :
         {"Build", "Build and Run", "Create Distribution Image", "Use Active File as Entry", "Put Assets on MEGA65",
          "Reset", "File Manager", "Source Control", "Search in Files…"}) {
        const Item* item = find(menus, disabled);
        ASSERT_NE(item, nullptr) << disabled;
        EXPECT_FALSE(item->enabled) << disabled;
    }
    EXPECT_EQ(find(menus, "Quit")->message, quit_message());
    EXPECT_EQ(find(menus, "Build")->shortcut, "Ctrl+Shift+B");
}

TEST(StudioMenus, TheEditorsMenusTakeTheProjectEntriesAfterTheirFirstSeparator) {
    MenuState state;
    state.project_open = true;
    state.target_count = 2;
    // An editor bar with one example of each treatment. Its File entries are split at the first
    // separator, New Window and the whole Workspace menu are to disappear, and its Settings… would
    // duplicate the studio's own.
    std::vector<Menu<Message>> editor = {
        {"File",
         {Item{"New File", {}, "e1", true}, ui::menu::Separator{}, Item{"New Window", {}, "e2", true},
          Item{"Save", std::string("Ctrl+S"), "e3", true}, Item{"Settings…", {}, "e4", true}},
         {}},
        {"Workspace", {Item{"Add Root", {}, "e5", true}}, {}},
        {"Help", {Item{"Vim Help", {}, "e6", true}}, {}},
    };
    auto menus = studio_menu_specs<Message>(state, Leading::Editor, editor, messages());
    // The editor's remaining menus keep their order and come first; the studio's Build, Machine
    // and Window follow.
    EXPECT_EQ(titles(menus), (std::vector<std::string>{"File", "Help", "Build", "Machine", "Window"}));
    const auto file = entries(menus[0]);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], "New File");
    EXPECT_EQ(file[1], "-");
    EXPECT_EQ(file[2], "New Project… [Ctrl+Shift+Alt+N]");
    // The studio's block is closed by its own separator before the editor's remaining entries. The
    // editor listed Settings… after Save, so Save being last also shows that the editor's
    // Settings… was dropped; the count below then finds the studio's one, recognisable by its
    // shortcut.
    EXPECT_EQ(file[file.size() - 2], "-");
    EXPECT_EQ(file.back(), "Save [Ctrl+S]");
    EXPECT_EQ(std::count(file.begin(), file.end(), "Settings… [Ctrl+Shift+,]"), 1);
    EXPECT_EQ(find(menus, "New Window"), nullptr);
    EXPECT_EQ(find(menus, "Add Root"), nullptr);
    EXPECT_EQ(find(menus, "Save")->message, "chosen e3");
    // Needs the open project and the two targets set above; in the bar without a project the same
    // item is disabled.
    EXPECT_TRUE(find(menus, "Switch Target")->enabled);
    EXPECT_EQ(entries(menus[1]), (std::vector<std::string>{"Vim Help", "-", "Keyboard Shortcuts… [Ctrl+Shift+Alt+H]",
                                                           "-", "Report a Problem…", "About Tamlore Corvana"}));
}

TEST(StudioMenus, TheFileManagersMenusAreAdjusted) {
    MenuState state;
    state.project_open = true;
    // The manager's File menu has no separator to split at, and its Settings… and Quit share their
    // labels with studio entries, so each needs its own handling.
    std::vector<Menu<Message>> manager = {
        {"File",
         {Item{"Copy", std::string("F5"), "f1", true}, Item{"Settings…", std::string("Ctrl+,"), "f2", true},
          Item{"Next Theme", {}, "f3", true}, Item{"Quit", std::string("Ctrl+Q"), "f4", true}},
         {}},
        {"Help", {Item{"Keyboard Shortcuts", std::string("F1"), "f5", true}}, {}},
    };
    auto menus = studio_menu_specs<Message>(state, Leading::FileManager, manager, messages());
    const auto file = entries(menus[0]);
    // Unlike with the editor, the studio's entries come first and the manager's follow after a
    // separator.
    EXPECT_EQ(file.front(), "New Project… [Ctrl+Shift+Alt+N]");
    const auto remove = std::find(file.begin(), file.end(), "(Remove Folder from Explorer)");
    ASSERT_NE(remove, file.end());
    // The distance counts the found entry itself, so 3 guarantees that the two entries read next
    // exist.
    ASSERT_GE(file.end() - remove, 3);
    EXPECT_EQ(*(remove + 1), "-");
    EXPECT_EQ(*(remove + 2), "Copy [F5]");
    // The studio's own file entries are left out while the file manager leads, and so is the
    // manager's theme switch.
    EXPECT_EQ(find(menus, "New File…"), nullptr);
    EXPECT_EQ(find(menus, "Rename…"), nullptr);
    EXPECT_EQ(find(menus, "Next Theme"), nullptr);
    // The manager's Settings… is renamed to tell it from the studio's, and loses its Ctrl+,
    // shortcut.
    EXPECT_EQ(find(menus, "File Manager Preferences…")->shortcut, std::nullopt);
    EXPECT_EQ(find(menus, "Quit")->shortcut, "Ctrl+Q");
    // Quit keeps the manager's shortcut but sends the studio's command; the manager's own message
    // would have read "chosen f4".
    EXPECT_EQ(find(menus, "Quit")->message, quit_message());
    // The manager's help entry stays but gives up F1, and the studio's entries follow it.
    EXPECT_EQ(entries(menus[1]),
              (std::vector<std::string>{"Keyboard Shortcuts", "-", "Keyboard Shortcuts… [Ctrl+Shift+Alt+H]", "-",
                                        "Report a Problem…", "About Tamlore Corvana"}));
}

TEST(StudioMenus, TogglesAndMachineStatesNeverMissAShortcut) {
    // Each of the six bits is one on/off setting, so 64 values cover every combination, for each
    // of three run targets. For example 37 is 32 + 4 + 1: machine paused, terminal maximized and
    // sidebar shown, which must give "Restore Terminal Height" and "Hide Files".
    for (int bits = 0; bits < 64; ++bits) {
        for (const char* target : {"c64-ultimate", "mega65-etherload", "vice-x64sc"}) {
            // The state holds only a pointer to this machine, so it is declared first and outlives
            // the building of the menus.
            build::machine::State machine;
            machine.paused = bits & 32;
            MenuState state;
            state.project_open = true;
            state.sidebar_shown = bits & 1;
            state.terminal_visible = bits & 2;
            state.terminal_maximized = bits & 4;
            state.terminal_manager_visible = bits & 8;
            state.output_visible = bits & 16;
            state.run_target = target;
            state.machine = &machine;
            auto menus = studio_menu_specs<Message>(state, Leading::Editor, {}, messages());
            EXPECT_NE(find(menus, state.sidebar_shown ? "Hide Files" : "Show Files"), nullptr);
            EXPECT_NE(find(menus, state.terminal_maximized ? "Restore Terminal Height" : "Maximize Terminal"), nullptr);
            // The label changes with the panel's visibility, but the shortcut must stay the same
            // under both names.
            EXPECT_EQ(find(menus, state.output_visible ? "Hide Bottom Panel" : "Show Bottom Panel")->shortcut,
                      "Ctrl+Shift+Alt+J");
        }
    }
}

TEST(StudioMenus, RunNeedsABuildThatProducedSomething) {
    MenuState state;
    state.project_open = true;
    auto menus = studio_menu_specs<Message>(state, Leading::Editor, {}, messages());
    EXPECT_FALSE(find(menus, "Run")->enabled);
    state.runnable = true;
    // The menus built before still hold the old enabled flag, so they are built again after the
    // state changes.
    menus = studio_menu_specs<Message>(state, Leading::Editor, {}, messages());
    EXPECT_TRUE(find(menus, "Run")->enabled);
}

} // namespace
} // namespace studio::menus
