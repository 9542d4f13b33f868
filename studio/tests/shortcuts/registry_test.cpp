/*
 * Checks the table of keyboard shortcuts with its lookups and label styles, and then which
 * messages a menu bar holds back. The menu functions take their labels from the same table, and
 * asking for an entry it lacks ends the program. The menu bar tests hand a state and a message
 * class to swallowed_by_menu, which returns whether the message stops there and may also change
 * the state it was given.
 */
#include <studio/menus/chord_labels.hpp>
#include <studio/shortcuts/registry.hpp>

#include <gtest/gtest.h>

namespace studio::shortcuts {
namespace {

TEST(ShortcutRegistry, GroupsInOrderOfTheirFirstRow) {
    // Adding or removing a shortcut means changing this count.
    EXPECT_EQ(registry().size(), 28u);
    EXPECT_EQ(groups(), (std::vector<std::string_view>{"Project", "Build", "Window", "Machine", "Explorer", "Help"}));
}

TEST(ShortcutRegistry, LookupByChordIsExact) {
    ASSERT_NE(find_chord("⇧⌘O"), nullptr);
    EXPECT_EQ(find_chord("⇧⌘O")->action, "Open Project…");
    EXPECT_EQ(find_chord("⌘Q"), nullptr);
    // Case matters: ⌘B is registered for Build, but the small letter finds nothing.
    EXPECT_EQ(find_chord("⌘b"), nullptr);
}

struct LabelCase {
    std::string_view action;
    std::string_view symbols;
    std::string_view words;
    std::string_view pc;
};

// In words, ⌘ becomes Ctrl+Shift, ⇧⌘ becomes Ctrl+Shift+Alt and ⌃⌘ becomes Ctrl+Alt. The Pc labels
// follow no such rule, since Run is Ctrl+F5, and they need not be unique: Show Terminal and Show
// Bottom Panel are both Ctrl+J.
TEST(ShortcutRegistry, LabelsInTheThreeStyles) {
    const LabelCase cases[] = {
        {"New Project…", "⇧⌘N", "Ctrl+Shift+Alt+N", "Ctrl+Shift+N"},
        {"Settings…", "⌘,", "Ctrl+Shift+,", "Ctrl+,"},
        {"Build", "⌘B", "Ctrl+Shift+B", "Ctrl+Shift+B"},
        {"Run", "⌘R", "Ctrl+Shift+R", "Ctrl+F5"},
        {"Build and Run", "⇧⌘R", "Ctrl+Shift+Alt+R", "F5"},
        {"Show Terminal", "⌘J", "Ctrl+Shift+J", "Ctrl+J"},
        {"Show Bottom Panel", "⇧⌘J", "Ctrl+Shift+Alt+J", "Ctrl+J"},
        {"Cycle Theme", "⌃⌘T", "Ctrl+Alt+T", "Ctrl+Alt+T"},
        {"Reset", "⌃⌘R", "Ctrl+Alt+R", "Ctrl+Alt+R"},
        {"Focus Terminal", "⌘2", "Ctrl+Shift+2", "Ctrl+2"},
        {"Delete…", "Del", "Del", "Del"},
        {"Rename…", "F2", "F2", "F2"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.action));
        const Shortcut* row = find_action(c.action);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->label_for(LabelStyle::Symbols), c.symbols);
        EXPECT_EQ(row->label_for(LabelStyle::Words), c.words);
        EXPECT_EQ(row->label_for(LabelStyle::Pc), c.pc);
        EXPECT_EQ(menus::studio_chord(c.symbols), c.words);
    }
    // Covers the rows that the table above leaves out: each needs a label in all three styles.
    for (const Shortcut& row : registry()) {
        for (LabelStyle style : {LabelStyle::Symbols, LabelStyle::Words, LabelStyle::Pc}) {
            EXPECT_TRUE(row.label_for(style)) << row.action;
        }
    }
}

// EXPECT_DEATH runs the call in a child process, so the test itself survives, and matches the text
// against what the child wrote to standard error.
TEST(ShortcutRegistryDeathTest, UnregisteredChordsStopTheProgram) {
    EXPECT_DEATH(menus::studio_chord("⌘Q"), "no shortcut registered for chord \"⌘Q\"");
    EXPECT_DEATH(menus::item_shortcut("Quit"), "no shortcut registered for menu item \"Quit\"");
}

} // namespace
} // namespace studio::shortcuts

namespace studio::menus {
namespace {

using ui::menu::MenuBarState;
namespace bar = ui::menu::bar_state;

TEST(SwallowedByMenu, AClosedBarLetsEverythingThrough) {
    MenuBarState state = bar::Closed{};
    EXPECT_FALSE(swallowed_by_menu(state, MessageClass::UserInput));
    EXPECT_FALSE(swallowed_by_menu(state, MessageClass::CapturedMousePress));
}

TEST(SwallowedByMenu, AVisibleBarHoldsBackUserInputButNotTicksOrKeys) {
    for (MenuBarState start : {MenuBarState{bar::Armed{1}}, MenuBarState{bar::Open{0, 2}}}) {
        for (MessageClass through :
             {MessageClass::WindowEvent, MessageClass::MenuChosen, MessageClass::MenuOpen, MessageClass::MenuHoverTitle,
              MessageClass::MenuHoverItem, MessageClass::Tick, MessageClass::FileManagerBackground}) {
            // The function takes the state by reference, so each message class gets a fresh copy;
            // comparing it with `start` shows that letting a message through leaves the bar alone.
            MenuBarState state = start;
            EXPECT_FALSE(swallowed_by_menu(state, through));
            EXPECT_EQ(state, start);
        }
        MenuBarState state = start;
        EXPECT_TRUE(swallowed_by_menu(state, MessageClass::UserInput));
    }
}

// One call does two things for an armed bar: it closes the bar and lets the press go on. An open
// bar swallows the captured press and stays open, while a WindowMousePress passes through and
// changes nothing.
TEST(SwallowedByMenu, AMousePressClosesAnArmedBarAndIsThenHandled) {
    MenuBarState armed = bar::Armed{0};
    EXPECT_FALSE(swallowed_by_menu(armed, MessageClass::CapturedMousePress));
    EXPECT_EQ(armed, MenuBarState{bar::Closed{}});

    MenuBarState open = bar::Open{0, std::nullopt};
    EXPECT_TRUE(swallowed_by_menu(open, MessageClass::CapturedMousePress));
    EXPECT_FALSE(swallowed_by_menu(open, MessageClass::WindowMousePress));
    EXPECT_EQ(open, (MenuBarState{bar::Open{0, std::nullopt}}));
}

} // namespace
} // namespace studio::menus
