#pragma once

// A key press as the key maps see it. Linux keyboards have no Command key, so chords that the menus
// show with ⌘ are pressed with Control, as the menus label them: in the standard profile Control itself
// stands for ⌘ (Shift for ⇧); in the vim profile plain Control keeps vim's meaning and Control+Shift with
// a character key stands for ⌘ (with Alt adding ⇧ or ⌥). A chord's punctuation key is named by where it
// sits on a US keyboard, so Control+Shift+/ is ⌘/ although the layout reports "?".

#include <editor/app/message.hpp>

#include <gui/event.hpp>

#include <optional>
#include <string>

namespace editor::modes {

struct KeyMods {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool command = false;
    bool operator==(const KeyMods&) const = default;
};

struct KeyPress {
    gui::Key key;        // the logical key, unshifted for letters
    std::string shifted; // the character with Shift applied, empty for named keys
    std::string text;    // what the key types, possibly empty or a control character
    KeyMods mods;        // as the key maps read them (see above)
    gui::Modifiers held; // the keyboard's own modifiers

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

KeyPress key_press(const gui::keyboard::KeyPressed& pressed, app::KeymapProfile profile);

} // namespace editor::modes
