/*
 * Checks how shortcuts written with Mac symbols are shown and matched with Ctrl-based keys. A base
 * number picks what stands for ⌘: Ctrl for 0, Ctrl+Shift for 1 and Ctrl+Alt for the higher values
 * tried. The label tests fix the wording, and the press tests build key events and check that they
 * match the chord so worded. ⌘ at base 0 must also agree with the toolkit's own command modifier.
 */
#include <core/keys/chord_label.hpp>
#include <ui/keys/control_chords.hpp>

#include <gtest/gtest.h>

namespace {

using core::keys::chord_label;

struct ChordRow {
    const char* label;
    const char* base0;
    const char* base1;
    const char* base2;
};

TEST(ChordLabel, WorkedTable) {
    // Further modifiers are added to those of the base, and one already taken can move on: ⇧⌘R is
    // Ctrl+Shift+R at base 0 but Ctrl+Shift+Alt+R at base 1. Order and repeats of the symbols do
    // not matter. Two labels can meet, as ⌃⌘R and ⌥⌘R do at base 0, and a label without ⌘ stays as
    // written.
    const ChordRow rows[] = {
        {"⌘B", "Ctrl+B", "Ctrl+Shift+B", "Ctrl+Alt+B"},
        {"⇧⌘R", "Ctrl+Shift+R", "Ctrl+Shift+Alt+R", "Ctrl+Alt+Shift+R"},
        {"⌃⌘R", "Ctrl+Alt+R", "Ctrl+Shift+R", "Ctrl+Alt+R"},
        {"⌥⌘R", "Ctrl+Alt+R", "Ctrl+Shift+Alt+R", "Ctrl+Alt+R"},
        {"⌘,", "Ctrl+,", "Ctrl+Shift+,", "Ctrl+Alt+,"},
        {"F2", "F2", "F2", "F2"},
        {"⌘", "Ctrl+", "Ctrl+Shift+", "Ctrl+Alt+"},
        {"⌘⇧R", "Ctrl+Shift+R", "Ctrl+Shift+Alt+R", "Ctrl+Alt+Shift+R"},
        {"⌘⇧⇧R", "Ctrl+Shift+R", "Ctrl+Shift+Alt+R", "Ctrl+Alt+Shift+R"},
        {"⌘Del", "Ctrl+Del", "Ctrl+Shift+Del", "Ctrl+Alt+Del"},
        {"⌥F5", "⌥F5", "⌥F5", "⌥F5"},
        {"", "", "", ""},
    };
    for (const ChordRow& r : rows) {
        EXPECT_EQ(chord_label(true, 0, r.label), r.base0) << r.label;
        EXPECT_EQ(chord_label(true, 1, r.label), r.base1) << r.label;
        // 255 is the largest value a std::uint8_t holds; bases above 2 must give the same label as
        // 2.
        for (std::uint8_t base : {2, 3, 255}) {
            EXPECT_EQ(chord_label(true, base, r.label), r.base2) << r.label;
        }
        for (std::uint8_t base : {0, 1, 2}) {
            EXPECT_EQ(chord_label(false, base, r.label), r.label);
        }
    }
}

TEST(ComposedKeyPress, CarriesTheWholeTextAsOnePress) {
    // The text is an e followed by a combining accent: two code points in three bytes, kept
    // together as one key.
    auto press = ui::keys::composed_key_press("e\xcc\x81");
    ASSERT_NE(press.key.as_character(), nullptr);
    EXPECT_EQ(*press.key.as_character(), "e\xcc\x81");
    EXPECT_EQ(press.modified_key, press.key);
    EXPECT_EQ(press.text, "e\xcc\x81");
    EXPECT_TRUE(press.modifiers.none());
    EXPECT_FALSE(press.repeat);
    EXPECT_EQ(press.location, gui::KeyLocation::Standard);
}

// Builds a press whose text is not filled in, so the matches below rest on key, modifiers and
// physical code.
gui::keyboard::KeyPressed press(gui::Key key, gui::Modifiers mods, gui::Code code = gui::Code::Unidentified) {
    gui::keyboard::KeyPressed p;
    p.key = key;
    p.modified_key = key;
    p.modifiers = mods;
    p.physical.code = code;
    return p;
}

TEST(ControlChords, CommandChordsArePressedAsTheirWords) {
    using ui::keys::chord_pressed;
    const gui::Modifiers ctrl{.control = true};
    const gui::Modifiers ctrl_shift{.shift = true, .control = true};
    const gui::Modifiers ctrl_alt{.control = true, .alt = true};
    const gui::Modifiers ctrl_shift_alt{.shift = true, .control = true, .alt = true};
    EXPECT_TRUE(chord_pressed(press(gui::Key::character("b"), ctrl_shift), 1, "⌘B"));
    EXPECT_FALSE(chord_pressed(press(gui::Key::character("b"), ctrl), 1, "⌘B"));
    EXPECT_TRUE(chord_pressed(press(gui::Key::character("n"), ctrl_shift_alt), 1, "⇧⌘N"));
    EXPECT_TRUE(chord_pressed(press(gui::Key::character("r"), ctrl_alt), 2, "⌃⌘R"));
    EXPECT_TRUE(chord_pressed(press(gui::Key::character(","), ctrl), 0, "⌘,"));
    EXPECT_TRUE(chord_pressed(press(gui::Key::named(gui::NamedKey::F5), gui::Modifiers{.alt = true}), 0, "⌥F5"));
    EXPECT_TRUE(chord_pressed(press(gui::Key::named(gui::NamedKey::F2), {}), 0, "F2"));
    // Modifiers must match exactly: an extra Ctrl refuses a plain F2.
    EXPECT_FALSE(chord_pressed(press(gui::Key::named(gui::NamedKey::F2), ctrl), 0, "F2"));
    EXPECT_TRUE(chord_pressed(press(gui::Key::named(gui::NamedKey::Delete), ctrl), 0, "⌘Del"));
    // A Cyrillic layout: the key where B sits types "и".
    EXPECT_TRUE(chord_pressed(press(gui::Key::character("\xd0\xb8"), ctrl_shift, gui::Code::KeyB), 1, "⌘B"));
    EXPECT_EQ(ui::keys::shown_label(1, "⌘B"), "Ctrl+Shift+B");
    // ⌃ without ⌘ is plain Ctrl, whereas the label table turns ⌃⌘R into Ctrl+Alt+R at base 0.
    EXPECT_EQ(ui::keys::chord_keys(0, "⌃C"), (ui::keys::ChordKeys{ctrl, "C"}));
}

// The toolkit's text fields and the program's ⌘ shortcuts take the same key for ⌘: ⌘C held in a text
// field copies, and is shown and pressed as Ctrl+C.
TEST(ControlChords, TextFieldsAndShortcutsAgreeOnTheCommandKey) {
    const ui::keys::ChordKeys copy = ui::keys::chord_keys(0, "⌘C");
    EXPECT_EQ(copy.modifiers, gui::Modifiers::command_key());
    EXPECT_TRUE(copy.modifiers.command());
    EXPECT_EQ(ui::keys::shown_label(0, "⌘C"), "Ctrl+C");
    EXPECT_TRUE(gui::Modifiers{.control = true}.command());
    EXPECT_TRUE((gui::Modifiers{.shift = true, .control = true}.command()));
    EXPECT_FALSE(gui::Modifiers{.meta = true}.command());
    EXPECT_FALSE(gui::Modifiers{}.command());
}

} // namespace
