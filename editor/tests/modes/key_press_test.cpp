// How key presses become the chords the menus show, in both key maps.

#include "key_fixture.hpp"

#include <editor/modes/key_press.hpp>

#include <gtest/gtest.h>

namespace editor::modes {
namespace {

using app::KeymapProfile;
using testing::char_press;
using testing::ctrl;

// Adds the physical key position, which the press builders leave out. The press is taken by value,
// so the caller's copy is unchanged.
gui::keyboard::KeyPressed at(gui::keyboard::KeyPressed press, gui::Code code) {
    press.physical.code = code;
    return press;
}

// One press and the chord it must become under the given key map; the first field only labels a
// failure.
struct ChordCase {
    const char* what;
    KeymapProfile profile;
    gui::keyboard::KeyPressed press;
    std::string key;
    ui::keys::KeyMods mods;
};

// In the standard map Control sets the second and the last flag of the mods, and Shift adds the
// first. In the vim map plain Control sets the second flag alone, so Ctrl+Shift stands for the
// command chord and its Shift is used up, leaving just the last flag. A shifted command then needs
// Alt as well.
TEST(KeyPress, ChordsArePressedAsTheMenusShowThem) {
    const ui::keys::KeyMods command{false, false, false, true};
    const ui::keys::KeyMods shift_command{true, false, true, true};
    const ChordCase cases[] = {
        {"⌘S in the standard map", KeymapProfile::Standard, at(char_press("s", ctrl()), gui::Code::KeyS), "s",
         ui::keys::KeyMods{false, true, false, true}},
        {"⇧⌘S in the standard map", KeymapProfile::Standard, at(char_press("s", ctrl(true)), gui::Code::KeyS), "s",
         ui::keys::KeyMods{true, true, false, true}},
        {"⌘S in the vim map", KeymapProfile::Vim, at(char_press("s", ctrl(true)), gui::Code::KeyS), "s", command},
        {"⇧⌘S in the vim map", KeymapProfile::Vim, at(char_press("s", ctrl(true, true)), gui::Code::KeyS), "s",
         shift_command},
        {"plain Control is vim's own", KeymapProfile::Vim, at(char_press("s", ctrl()), gui::Code::KeyS), "s",
         ui::keys::KeyMods{false, true, false, false}},
        {"⌘/ reported as ?", KeymapProfile::Vim, at(char_press("?", ctrl(true)), gui::Code::Slash), "/", command},
        {"⌘/ in the standard map", KeymapProfile::Standard, at(char_press("/", ctrl()), gui::Code::Slash), "/",
         ui::keys::KeyMods{false, true, false, true}},
        {"a letter keeps the layout's meaning", KeymapProfile::Vim, at(char_press("a", ctrl(true)), gui::Code::KeyQ),
         "a", command},
        {"a letter of another script is where it sits", KeymapProfile::Vim,
         at(char_press("с", ctrl(true)), gui::Code::KeyC), "c", command},
    };
    // A Latin letter follows the layout, so a typed on KeyQ stays a. The Cyrillic letter on KeyC
    // falls back to its position and becomes c, and ? on the Slash key is brought back to /.
    for (const auto& c : cases) {
        ui::keys::KeyPress press = key_press(c.press, c.profile);
        // Stops before the dereference below when the press gave no character key.
        ASSERT_NE(press.key.as_character(), nullptr) << c.what;
        EXPECT_EQ(*press.key.as_character(), c.key) << c.what;
        EXPECT_EQ(press.mods, c.mods) << c.what;
    }
}

TEST(KeyPress, NamedKeysWithControlAndShiftSelectInTheStandardMap) {
    gui::keyboard::KeyPressed press = testing::named_press(gui::NamedKey::ArrowLeft, ctrl(true));
    ui::keys::KeyPress key = key_press(press, KeymapProfile::Standard);
    EXPECT_EQ(key.mods, (ui::keys::KeyMods{true, true, false, true}));
}

TEST(KeyPress, TheHelpChordOpensHelpInBothMaps) {
    const std::pair<KeymapProfile, gui::keyboard::KeyPressed> chords[] = {
        {KeymapProfile::Vim, at(char_press("?", ctrl(true)), gui::Code::Slash)},
        {KeymapProfile::Standard, at(char_press("/", ctrl()), gui::Code::Slash)},
    };
    for (const auto& [profile, chord] : chords) {
        app::EditorApp editor = testing::editor_with("lda #1\n", profile);
        testing::press(editor, chord);
        EXPECT_TRUE(editor.help_open);
        // A chord that opened help but also typed its character would fail here.
        EXPECT_EQ(testing::text_of(editor), "lda #1\n");
    }
}

} // namespace
} // namespace editor::modes
