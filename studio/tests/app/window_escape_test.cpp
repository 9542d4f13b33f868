// Escape and the keys around it, pressed into the studio's window headless: whoever has the keyboard takes
// them, and Escape gives up what is open in the order the studio stacks it.

#include "app/editor_window.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

namespace studio::app::testing {
namespace {

class WindowEscape : public EditorWindowFixture {};

TEST_F(WindowEscape, TheExplorersNameFieldKeepsTheKeysAndEscapeGivesItUp) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n* = $c000\n    rts\n"));
    // Show Files hides the Explorer when it is already showing; pressed again it shows it with the focus.
    press_chord("⇧⌘E");
    if (studio().focus != Region::Sidebar)
        press_chord("⇧⌘E");
    ASSERT_EQ(studio().focus, Region::Sidebar);
    ASSERT_TRUE(
        pump_until([&] { return studio().sidebar.explorer && studio().sidebar.explorer->tree.rows().size() > 1; }));
    named(gui::NamedKey::ArrowDown);
    named(gui::NamedKey::ArrowDown);
    named(gui::NamedKey::F2);
    ASSERT_TRUE(studio().sidebar.edit);
    const bool terminal_shown = studio().terminal_visible;
    // The studio's chords wait while the name is being typed: ⌘J neither shows nor hides the terminal.
    press_chord("⌘J");
    EXPECT_EQ(studio().terminal_visible, terminal_shown);
    EXPECT_TRUE(studio().sidebar.edit);
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(studio().sidebar.edit);
    // With the field gone the chord is the studio's again.
    press_chord("⌘J");
    EXPECT_NE(studio().terminal_visible, terminal_shown);
}

TEST_F(WindowEscape, InSettingsTheFirstEscapeDropsATargetRenameAndTheSecondClosesTheDialog) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n* = $c000\n    rts\n"));
    press_chord("⌘,");
    ASSERT_TRUE(ui().wait_until([&] { return studio().dialogs.settings.has_value(); }, std::chrono::seconds(30)));
    ui().render();
    // General, Editor, Machine, then Project with its list of targets.
    for (int i = 0; i < 3; ++i)
        named(gui::NamedKey::ArrowDown);
    ASSERT_EQ(dialogs::selected_page(studio()), dialogs::Page::Project);
    ASSERT_NO_FATAL_FAILURE(click_text("Rename"));
    ASSERT_TRUE(studio().dialogs.settings && studio().dialogs.settings->rename);
    type("xyz");
    named(gui::NamedKey::Escape);
    ASSERT_TRUE(studio().dialogs.settings);
    EXPECT_FALSE(studio().dialogs.settings->rename);
    EXPECT_FALSE(shows("xyz")) << all_texts();
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(studio().dialogs.settings);
}

} // namespace
} // namespace studio::app::testing
