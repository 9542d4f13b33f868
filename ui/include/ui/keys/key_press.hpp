#pragma once

// One key press as an owner's key map reads it. The toolkit turns the window system's event into its
// key-pressed value once (`gui::keyboard::KeyPressed`); the owner that has the keys reads that value here
// once, without copying it: a `KeyPress` points into the toolkit's press and adds only how the owner reads the
// modifiers. Linux keyboards have no Command key, so chords that the menus show with ⌘ are pressed with
// Control: `mods` holds the modifiers as the owner's map reads them (Control stands for ⌘ unless the owner
// decides otherwise, as the editor's vim profile does), `held` the keyboard's own. A map looks the press up by
// a `KeyChord` (`chord_by_place`, `chord_as_typed`) or by a key code of its own.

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

// Lives no longer than the toolkit's press it reads.
struct KeyPress {
    const gui::Key& key;        // the logical key, unshifted for letters
    const std::string& shifted; // the character with Shift applied, empty for named keys
    const std::string& text;    // what the key types, possibly empty or a control character
    KeyMods mods;               // as the key maps read them (see above)
    gui::Modifiers held;        // the keyboard's own modifiers
    gui::PhysicalKey physical;  // where the key sits

    bool is(gui::NamedKey named) const { return key.is_named(named); }
    bool named() const { return key.as_character() == nullptr; }
    // The event's text when it is printable, else the shifted character; empty when neither.
    std::string character() const;
    // The key's own character lower-cased when it is one ASCII-sized character, else 0.
    char chord_letter() const;
};

// A press kept to be read again after the toolkit's press has gone (an insert typed again): it holds what a
// `KeyPress` only points at.
struct KeptPress {
    gui::Key key;
    std::string shifted;
    std::string text;
    KeyMods mods;
    gui::Modifiers held;
    gui::PhysicalKey physical;

    explicit KeptPress(const KeyPress& press)
        : key(press.key), shifted(press.shifted), text(press.text), mods(press.mods), held(press.held),
          physical(press.physical) {}
    KeyPress press() const { return KeyPress{key, shifted, text, mods, held, physical}; }
};

// Whether a text holds a control character (below 32 or 127 to 159) and so types nothing.
bool has_control_character(std::string_view text);

// The empty text a press points at when it types nothing.
const std::string& no_text();
// The character a press shows with Shift applied: its modified key's, else its own key's, else empty.
const std::string& shifted_text(const gui::keyboard::KeyPressed& pressed);

// The toolkit's press as a key map reads it, with Control standing for ⌘ (`gui::Modifiers::command_key`).
KeyPress key_press(const gui::keyboard::KeyPressed& pressed);
KeyPress key_press(gui::keyboard::KeyPressed&&) = delete;
// A key alone with the modifiers held, as a host that forwards only those hands it on: it types nothing.
KeyPress key_press(const gui::Key& key, gui::Modifiers held, gui::PhysicalKey physical = {});
KeyPress key_press(gui::Key&&, gui::Modifiers, gui::PhysicalKey = {}) = delete;

} // namespace ui::keys
