/*
 * Tests the logic of the menu bar and the context menu without drawing either. For the bar, a
 * state of closed, armed or open is changed in place by key presses and pointer messages, and a
 * key that activates an item returns that item's message. The context menu keeps no state here:
 * its key handler takes the selection and returns an outcome. The remaining tests check panel
 * sizes, positions and the mapping of messages to another type.
 */
#include <ui/context_menu.hpp>
#include <ui/menu.hpp>

#include <gtest/gtest.h>

using namespace ui::menu;
using namespace ui::menu::bar_state;
using gui::Key;
using gui::NamedKey;

namespace {

Key named(NamedKey k) {
    return Key::named(k);
}

Item<int> menu_item(std::string label, int message, bool enabled = true, std::optional<std::string> shortcut = {}) {
    return Item<int>{std::move(label), std::move(shortcut), message, enabled};
}

// File: Open(1), Save(2, disabled), ---, Quit(3).  Edit: ---, Cut(4, disabled).  View: Zoom(5).
std::vector<Menu<int>> sample_menus() {
    // Separators count in entry indices, so Quit is entry 3. The menus cover three situations:
    // File has items to skip, Edit has nothing selectable, and View carries a mark in its title.
    return {
        Menu<int>{"File", {menu_item("Open", 1), menu_item("Save", 2, false), Separator{}, menu_item("Quit", 3)}, {}},
        Menu<int>{"Edit", {Separator{}, menu_item("Cut", 4, false)}, {}},
        Menu<int>{"View", {menu_item("Zoom", 5)}, std::string("●")},
    };
}

} // namespace

TEST(MenuKeys, Transitions) {
    struct Case {
        const char* name;
        MenuBarState before;
        NamedKey key;
        MenuBarState after;
        std::optional<int> message;
    };
    // Open holds the menu and the selected entry, with {} for no selection; Armed holds only the
    // menu. In File, down from entry 0 passes the disabled 1 and the separator 2 to reach 3, then
    // wraps to 0. Left and right wrap around the three menus and keep the mode, but an open menu
    // starts without a selection.
    const Case cases[] = {
        {"enter while closed", Closed{}, NamedKey::Enter, Closed{}, {}},
        {"escape from open arms", Open{0, 0}, NamedKey::Escape, Armed{0}, {}},
        {"escape from armed closes", Armed{0}, NamedKey::Escape, Closed{}, {}},
        {"f10 closes from open", Open{1, {}}, NamedKey::F10, Closed{}, {}},
        {"up while armed does nothing", Armed{0}, NamedKey::ArrowUp, Armed{0}, {}},
        {"down while armed opens on the first selectable", Armed{0}, NamedKey::ArrowDown, Open{0, 0}, {}},
        {"enter while armed opens", Armed{2}, NamedKey::Enter, Open{2, 0}, {}},
        {"nothing selectable opens without selection", Armed{1}, NamedKey::Enter, Open{1, {}}, {}},
        {"enter with no selection keeps the menu open", Open{0, {}}, NamedKey::Enter, Open{0, {}}, {}},
        {"enter on a disabled item does nothing", Open{0, 1}, NamedKey::Enter, Open{0, 1}, {}},
        {"enter activates and closes", Open{0, 3}, NamedKey::Enter, Closed{}, 3},
        {"down skips disabled items and separators", Open{0, 0}, NamedKey::ArrowDown, Open{0, 3}, {}},
        {"down wraps", Open{0, 3}, NamedKey::ArrowDown, Open{0, 0}, {}},
        {"up from no selection takes the last", Open{0, {}}, NamedKey::ArrowUp, Open{0, 3}, {}},
        {"up wraps back", Open{0, 0}, NamedKey::ArrowUp, Open{0, 3}, {}},
        {"arrows leave an unselectable menu empty", Open{1, {}}, NamedKey::ArrowDown, Open{1, {}}, {}},
        {"right wraps to the first menu", Armed{2}, NamedKey::ArrowRight, Armed{0}, {}},
        {"left wraps to the last menu", Armed{0}, NamedKey::ArrowLeft, Armed{2}, {}},
        {"switching while open drops the selection", Open{0, 3}, NamedKey::ArrowRight, Open{1, {}}, {}},
        {"left while open", Open{0, 0}, NamedKey::ArrowLeft, Open{2, {}}, {}},
    };
    const auto menus = sample_menus();
    for (const auto& c : cases) {
        // The handler modifies the state it is given, so each case works on a copy and the table
        // stays constant.
        MenuBarState state = c.before;
        auto message = handle_key(state, menus, named(c.key));
        EXPECT_EQ(state, c.after) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(MenuKeys, LettersDoNothingAndNoMenusCloses) {
    const auto menus = sample_menus();
    MenuBarState state = Open{0, 0};
    EXPECT_EQ(handle_key(state, menus, Key::character("q")), std::nullopt);
    EXPECT_EQ(state, MenuBarState(Open{0, 0}));
    std::vector<Menu<int>> none;
    // The same letter was ignored above. With an empty menu list the state closes whatever the
    // key, since menu 0 no longer exists for it to point at.
    EXPECT_EQ(handle_key(state, none, Key::character("q")), std::nullopt);
    EXPECT_EQ(state, MenuBarState(Closed{}));
}

// One state runs through all the calls, so each expectation depends on the calls before it and
// their order matters.
TEST(MenuKeys, HostRulesForBarMessages) {
    MenuBarState state = Closed{};
    on_hover_title(state, 1);
    EXPECT_EQ(state, MenuBarState(Closed{}));
    on_open(state, 1);
    EXPECT_EQ(state, MenuBarState(Open{1, {}}));
    // The index is stored as given. The function receives no menu list to check it against, so the
    // caller must pass an entry that can be selected.
    on_hover_item(state, 4);
    EXPECT_EQ(state, MenuBarState(Open{1, 4}));
    on_hover_title(state, 2);
    EXPECT_EQ(state, MenuBarState(Open{2, {}}));
    on_open(state, 2); // a second press on the open title closes it
    EXPECT_EQ(state, MenuBarState(Closed{}));
    // F10 on a closed bar arms the first menu only when the flag is true; otherwise the bar stays
    // closed.
    on_f10_closed(state, false);
    EXPECT_EQ(state, MenuBarState(Closed{}));
    on_f10_closed(state, true);
    EXPECT_EQ(state, MenuBarState(Armed{0}));
    on_open(state, 0); // from armed a press opens
    EXPECT_EQ(state, MenuBarState(Open{0, {}}));
    on_open(state, std::nullopt);
    EXPECT_EQ(state, MenuBarState(Closed{}));
}

TEST(MenuGeometry, PanelWidthAndPlacement) {
    Menu<int> file{
        "File", {menu_item("Open Project…", 1, true, std::string("⇧⌘O")), Separator{}, menu_item("Quit", 2)}, {}};
    const double s = 1.5, w = 9.0;
    // The width is 12 of padding on each side, scaled, plus the label's 13 characters, a gap of 3
    // and the shortcut's 3: 36 + 171 = 207. Characters are counted, not bytes; the ellipsis alone
    // takes three bytes in UTF-8.
    EXPECT_DOUBLE_EQ(dropdown_width(file, s, w), 2 * 12 * s + w * (13 + 3 + 3));
    EXPECT_DOUBLE_EQ(dropdown_width(Menu<int>{"Empty", {}, {}}, s, w), 2 * 12 * s);
    // A width of 9 measured at size 18 is carried over to the menu's size 15 at scale 2, so 9 · 30
    // / 18 = 15.
    EXPECT_DOUBLE_EQ(char_width(2.0, 9.0, 18.0), 15.0);

    auto menus = sample_menus();
    EXPECT_DOUBLE_EQ(dropdown_left(menus, 0, s, w), 6 * s);
    // "File" (4) and "Edit" (4) precede the third menu; a mark counts with its space.
    EXPECT_DOUBLE_EQ(dropdown_left(menus, 2, s, w), 6 * s + 2 * (20 * s + 4 * w));
    EXPECT_EQ(title_chars(menus[2]), 6u);
}

TEST(MenuMap, KeepsEverythingButTheMessages) {
    auto mapped = sample_menus()[0].map([](int m) { return std::to_string(m * 10); });
    // Stops the test here on a wrong count, because the lines below index into the entries.
    ASSERT_EQ(mapped.entries.size(), 4u);
    auto& save = std::get<Item<std::string>>(mapped.entries[1]);
    EXPECT_EQ(save.label, "Save");
    EXPECT_FALSE(save.enabled);
    EXPECT_EQ(save.message, "20");
    EXPECT_TRUE(std::holds_alternative<Separator>(mapped.entries[2]));
}

namespace cm = ui::context_menu;

namespace {

cm::ContextEntry<int> enabled(std::string label, int message, std::optional<std::string> note = {},
                              std::optional<std::string> shortcut = {}) {
    return cm::Item<int>{std::move(label), std::move(shortcut), cm::Enabled<int>{std::move(note), message}};
}
// A disabled entry has no message, only the reason shown with it, so activating it has nothing to
// return.
cm::ContextEntry<int> disabled(std::string label, std::string reason) {
    return cm::Item<int>{std::move(label), {}, cm::Disabled{std::move(reason)}};
}

} // namespace

TEST(ContextMenu, Keys) {
    std::vector<cm::ContextEntry<int>> entries{enabled("Open", 1), Separator{}, disabled("Run", "no machine"),
                                               enabled("Copy", 2)};
    // std::get throws when the outcome is of another kind, so a wrong outcome fails the test as
    // well as a wrong selection.
    auto select = [](const cm::KeyOutcome<int>& o) { return std::get<cm::outcome::Select>(o).selection; };
    EXPECT_EQ(select(cm::handle_key(entries, std::nullopt, named(NamedKey::ArrowDown))), 0u);
    EXPECT_EQ(select(cm::handle_key(entries, std::nullopt, named(NamedKey::ArrowUp))), 3u);
    EXPECT_EQ(select(cm::handle_key(entries, 0, named(NamedKey::ArrowDown))), 3u);
    EXPECT_EQ(std::get<cm::outcome::Activate<int>>(cm::handle_key(entries, 3, named(NamedKey::Enter))).message, 2);
    EXPECT_TRUE(std::holds_alternative<cm::outcome::Nothing>(cm::handle_key(entries, 2, named(NamedKey::Enter))));
    // An index past the end yields Nothing instead of reading outside the list. A selection can
    // outlive the entries it was made for.
    EXPECT_TRUE(std::holds_alternative<cm::outcome::Nothing>(cm::handle_key(entries, 9, named(NamedKey::Enter))));
    EXPECT_TRUE(std::holds_alternative<cm::outcome::Close>(cm::handle_key(entries, 0, named(NamedKey::Escape))));
    EXPECT_TRUE(std::holds_alternative<cm::outcome::Nothing>(cm::handle_key(entries, 0, Key::character("x"))));

    std::vector<cm::ContextEntry<int>> all_disabled{disabled("A", "why"), disabled("B", "why not")};
    // With nothing to select the arrow still gives a Select outcome, but an empty one.
    EXPECT_EQ(select(cm::handle_key(all_disabled, std::nullopt, named(NamedKey::ArrowDown))), std::nullopt);
}

TEST(ContextMenu, SizesAndPlacement) {
    const double s = 1.0, w = 10.0;
    // An empty menu keeps its 24 pixels of padding and the two 1-pixel borders.
    EXPECT_DOUBLE_EQ(cm::panel_size(std::vector<cm::ContextEntry<int>>{}, s, w).width, 26.0);
    EXPECT_DOUBLE_EQ(cm::panel_size(std::vector<cm::ContextEntry<int>>{}, s, w).height, 2.0);

    // A long reason at the smaller size outgrows the label.
    std::vector<cm::ContextEntry<int>> entries{enabled("Open", 1, {}, std::string("⌘O")), Separator{},
                                               disabled("Rename", std::string(40, 'x'))};
    auto size = cm::panel_size(entries, s, w);
    // Reasons use 0.8 of the label's character width, so 40 characters need 320 pixels while the
    // label needs only 60. The panel is 346 wide.
    EXPECT_DOUBLE_EQ(size.width, 24 + 40 * 8.0 + 2);
    EXPECT_DOUBLE_EQ(size.height, 2 + 24 + 7 + 40);

    cm::Size window{800, 600};
    cm::Size panel{200, 100};
    struct Case {
        cm::Point anchor;
        double x, y;
    };
    // An anchor too near an edge is pulled back by the panel's size: 700 becomes 800 - 200 = 600,
    // and 590 becomes 600 - 100 = 500.
    for (auto [anchor, x, y] : {Case{{10, 10}, 10, 10}, Case{{700, 10}, 600, 10}, Case{{10, 590}, 10, 500}}) {
        auto at = cm::placement(anchor, panel, window);
        EXPECT_DOUBLE_EQ(at.x, x);
        EXPECT_DOUBLE_EQ(at.y, y);
    }
    // Here pulling back would give -100 and -20. Zero wins, so the panel's top left corner stays
    // visible and the rest overflows.
    auto narrow = cm::placement({50, 50}, panel, {100, 80});
    EXPECT_DOUBLE_EQ(narrow.x, 0);
    EXPECT_DOUBLE_EQ(narrow.y, 0);
}
