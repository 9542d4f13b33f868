#pragma once

// The one place that decides how shortcuts work on this system. Linux keyboards have no Command key,
// so the program runs in control-chord mode: every ⌘ chord is pressed and shown as the words
// `chord_label` gives with the chord's own base (⌘B with base 1 is Ctrl+Shift+B), while plain Ctrl
// keeps its own meaning for vim and the terminal. Chords without ⌘ (⌥F5, ⌃C) are pressed as written.
// Which key stands for ⌘ is the toolkit's gui::Modifiers::command_key(), which its text fields use too;
// the words are core::keys::chord_label's.

#include <core/keys/chord_label.hpp>

#include <gui/event.hpp>

#include <optional>
#include <string_view>

namespace ui::keys {

using core::keys::chord_label;

// Labels are shown in words in this mode.
inline constexpr bool word_labels = true;

// What the user sees for a registered chord.
std::string shown_label(std::uint8_t base, std::string_view label);

// The modifiers to hold and the key part ("B", ",", "F5", "Del", "↩") of a registered chord.
struct ChordKeys {
    gui::Modifiers modifiers;
    std::string key;
    friend bool operator==(const ChordKeys&, const ChordKeys&) = default;
};
ChordKeys chord_keys(std::uint8_t base, std::string_view label);

// The named key a chord's key part names ("Del", "↩", "F5", "↓"), or none for a character key.
std::optional<gui::NamedKey> named_key(std::string_view key);

// Whether a key press is the registered chord: exactly its modifiers (Super never held) and its key.
// Letters match in either case; on layouts whose letter keys type other scripts the physical key of
// the US layout counts. This parses the label: a caller that asks on every press keeps the chord's
// `chord_of_label` and asks `pressed_as_typed` instead.
bool chord_pressed(const gui::keyboard::KeyPressed& press, std::uint8_t base, std::string_view label);

// The unshifted US-layout text of a letter, digit or punctuation key: where the key sits, whatever
// the layout types.
std::optional<std::string_view> us_key_text(gui::Code code);
// The same as a character key, made once for every place, so that a press read by place points at it.
const gui::Key* us_key(gui::Code code);

// A key press carrying text committed by the input method, as if that text had been typed with one key.
gui::keyboard::KeyPressed composed_key_press(std::string_view text);

} // namespace ui::keys
