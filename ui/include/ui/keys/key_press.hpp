#pragma once

// One key press as every owner's key map reads it, made once from the toolkit's event. Linux keyboards
// have no Command key, so chords that the menus show with ⌘ are pressed with Control: `mods` holds the
// modifiers as the owner's map reads them (Control stands for ⌘ unless the owner decides otherwise, as
// the editor's vim profile does), `held` the keyboard's own. A map looks the press up by a `KeyChord`
// (`chord_by_place`, `chord_as_typed`) or by a key code of its own.

#include <gui/event.hpp>

#include <string>
#include <string_view>

namespace ui::keys {

struct KeyMods {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool command = false;
    bool operator==(const KeyMods&) const = default;
};

struct KeyPress {
    gui::Key key;              // the logical key, unshifted for letters
    std::string shifted;       // the character with Shift applied, empty for named keys
    std::string text;          // what the key types, possibly empty or a control character
    KeyMods mods;              // as the key maps read them (see above)
    gui::Modifiers held;       // the keyboard's own modifiers
    gui::PhysicalKey physical; // where the key sits

    bool is(gui::NamedKey named) const { return key.is_named(named); }
    bool named() const { return key.as_character() == nullptr; }
    // The event's text when it is printable, else the shifted character; empty when neither.
    std::string character() const;
    // The key's own character lower-cased when it is one ASCII-sized character, else 0.
    char chord_letter() const;

    static KeyPress named_key(gui::NamedKey named, KeyMods mods = {});
    static KeyPress typed(std::string text, KeyMods mods = {});
};

// Whether a text holds a control character (below 32 or 127 to 159) and so types nothing.
bool has_control_character(std::string_view text);

// The toolkit's press as a key map reads it, with Control standing for ⌘ (`gui::Modifiers::command_key`).
KeyPress key_press(const gui::keyboard::KeyPressed& pressed);

} // namespace ui::keys
