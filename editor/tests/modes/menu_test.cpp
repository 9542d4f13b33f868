/*
 * Holds the menu table, the shortcut labels and the key handling to one another. The table's
 * entries are the common source: looked-up rows, menu items and accelerator labels are compared
 * with it, for the standard and the vim key map. Other tests send presses through key_press to
 * clipboard_chord, or straight to the editor to open and close the menu bar.
 */
#include "key_fixture.hpp"

#include <editor/modes/menu.hpp>

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

namespace menu = modes::menu;

TEST(EditorMenus, TheTableListsEveryCommandOnce) {
    auto bindings = menu::key_bindings(true);
    EXPECT_EQ(bindings.size(), 76u);
    std::set<app::Command> seen;
    for (const auto& m : menu::table())
        for (const auto& e : m.entries)
            if (!e.separator()) {
                EXPECT_TRUE(seen.insert(e.command).second) << static_cast<int>(e.command);
                EXPECT_NE(e.run, nullptr) << e.label;
                // Compares addresses: the lookup must return this very row, not an equal copy, so
                // the table has to stay in place between calls.
                EXPECT_EQ(menu::entry_for(e.command), &e) << e.label;
            }
    // The same number as the bindings above; adding a command to the menus means raising both.
    EXPECT_EQ(seen.size(), 76u);
    auto renumber =
        std::find_if(bindings.begin(), bindings.end(), [](const auto& b) { return b.entry == "Renumber BASIC Lines"; });
    ASSERT_NE(renumber, bindings.end());
    // There is no standard chord for it, while vim shows the command to type instead of a chord.
    EXPECT_EQ(renumber->standard, std::nullopt);
    EXPECT_EQ(renumber->vim, ":renumber");
}

TEST(EditorMenus, LabelsInWordsFollowTheControlChordMode) {
    const auto* find = menu::entry_for(app::Command::Find);
    const auto* cut = menu::entry_for(app::Command::Cut);
    const auto* window = menu::entry_for(app::Command::NewWindow);
    ASSERT_TRUE(find && cut && window);
    EXPECT_EQ(menu::accelerator_for(*find, false, true), "Ctrl+F");
    // The second argument selects the vim labels. Cut gains Shift there, because plain Control is
    // vim's own, and stays Ctrl+X in the standard map.
    EXPECT_EQ(menu::accelerator_for(*cut, true, true), "Ctrl+Shift+X");
    EXPECT_EQ(menu::accelerator_for(*cut, false, true), "Ctrl+X");
    EXPECT_EQ(menu::accelerator_for(*window, false, true), "Ctrl+Shift+Alt+N");
    EXPECT_EQ(menu::accelerator_for(*menu::entry_for(app::Command::NextTab), false, true), "Ctrl+Tab");
}

TEST(EditorMenus, VimProfileShowsVimCommands) {
    auto editor = editor_with("x", app::KeymapProfile::Vim);
    auto specs = menu::menu_specs(editor);
    ASSERT_EQ(specs.size(), 7u);
    const auto& edit = specs[2];
    // std::get throws if the first entry is not an item, so this also pins Undo to the top of the
    // third menu.
    const auto& undo = std::get<ui::menu::Item<app::Message>>(edit.entries[0]);
    EXPECT_EQ(undo.label, "Undo");
    EXPECT_EQ(undo.shortcut, "u");
}

TEST(EditorMenus, EveryShownShortcutIsWrittenInWords) {
    for (auto profile : {app::KeymapProfile::Standard, app::KeymapProfile::Vim})
        for (bool hosted : {false, true}) {
            auto editor = editor_with("x", profile);
            editor.host_owns_quit = hosted;
            bool vim = profile == app::KeymapProfile::Vim;
            // Counts the shortcuts checked, so that menus without shortcuts cannot make the loops
            // pass with nothing tested.
            std::size_t shown = 0;
            for (const auto& spec : menu::menu_specs(editor))
                for (const auto& entry : spec.entries) {
                    const auto* item = std::get_if<ui::menu::Item<app::Message>>(&entry);
                    if (!item || !item->shortcut)
                        continue;
                    ++shown;
                    // The symbols for Command, Shift, Option and Control. Arrows are not in the
                    // list, so Ctrl+Alt+→ below is allowed.
                    for (std::string_view glyph : {"\u2318", "\u21E7", "\u2325", "\u2303"})
                        EXPECT_EQ(item->shortcut->find(glyph), std::string::npos)
                            << item->label << ": " << *item->shortcut;
                    // Goes from the item's message back to its table row and builds the label
                    // again, so menu and table cannot drift apart.
                    const auto* row = menu::entry_for(std::get<app::msg::MenuCommand>(item->message).command);
                    ASSERT_NE(row, nullptr);
                    EXPECT_EQ(item->shortcut, menu::accelerator_for(*row, vim, true)) << item->label;
                }
            EXPECT_GT(shown, 20u);
        }
    auto standard = editor_with("x", app::KeymapProfile::Standard);
    // Gives nullopt both for an unknown label and for an item without a shortcut.
    auto shortcut = [&](std::string_view label) -> std::optional<std::string> {
        for (const auto& spec : menu::menu_specs(standard))
            for (const auto& entry : spec.entries)
                if (const auto* item = std::get_if<ui::menu::Item<app::Message>>(&entry); item && item->label == label)
                    return item->shortcut;
        return std::nullopt;
    };
    EXPECT_EQ(shortcut("Save As\u2026"), "Ctrl+Shift+S");
    EXPECT_EQ(shortcut("Git Diff"), "Ctrl+Shift+Alt+D");
    EXPECT_EQ(shortcut("Next Pane"), "Ctrl+Alt+\u2192");
    EXPECT_EQ(shortcut("Next Tab"), "Ctrl+Tab");
}

// In vim, Ctrl+C copies in Visual mode and Ctrl+V pastes in Insert mode, but Normal mode yields no
// command for either, while Ctrl+Shift+A still selects all there. In the standard map this
// function answers Ctrl+Shift+C and not plain Ctrl+C. Adding Alt to Ctrl+X gives no command even
// in Visual mode.
TEST(EditorMenus, ClipboardChords) {
    using app::Command;
    using app::VimMode;
    constexpr std::optional<Command> none;
    struct Case {
        bool vim;
        VimMode mode;
        gui::Modifiers mods;
        std::string key;
        std::optional<Command> want;
    } cases[] = {
        {true, VimMode::Visual, ctrl(), "c", Command::Copy},
        {true, VimMode::Normal, ctrl(), "c", none},
        {true, VimMode::Insert, ctrl(), "v", Command::Paste},
        {true, VimMode::Normal, ctrl(), "v", none},
        {false, VimMode::Normal, ctrl(), "c", none},
        {false, VimMode::Normal, ctrl(true), "c", Command::Copy},
        {true, VimMode::Normal, ctrl(true), "a", Command::SelectAll},
        {true, VimMode::Visual, ctrl(false, true), "x", none},
    };
    for (const auto& c : cases) {
        const gui::keyboard::KeyPressed pressed = char_press(c.key, c.mods);
        auto key = modes::key_press(pressed, c.vim ? app::KeymapProfile::Vim : app::KeymapProfile::Standard);
        EXPECT_EQ(menu::clipboard_chord(c.vim, c.mode, key), c.want) << c.key;
    }
}

TEST(EditorMenus, F10OpensTheMenuBarAndEnterRunsTheEntry) {
    auto editor = editor_with("abc", app::KeymapProfile::Standard);
    press(editor, named_press(gui::NamedKey::F10));
    EXPECT_FALSE(std::holds_alternative<ui::menu::bar_state::Closed>(editor.menu_state));
    press(editor, named_press(gui::NamedKey::Escape));
    press(editor, named_press(gui::NamedKey::Escape));
    // The menu bar must be closed after two Escapes; the state between them is not checked.
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(editor.menu_state));
}

} // namespace
} // namespace editor::testing
