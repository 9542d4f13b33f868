#pragma once

// One key press as every key map looks it up: exactly the modifiers held and the key, either a named key or
// one character. A chord's label is parsed into this once, when a map is built; a press is turned into it
// once, when it arrives; the lookup is then a comparison of two small values, never a parse per press.

#include <gui/event.hpp>
#include <ui/keys/key_press.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

namespace ui::keys {

struct KeyChord {
    gui::Modifiers modifiers;
    // A named key, or the key's character: lower-case for one ASCII letter.
    std::variant<gui::NamedKey, std::string> key;

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
    friend bool operator<(const KeyChord& a, const KeyChord& b) {
        auto held = [](const gui::Modifiers& m) { return std::tuple(m.shift, m.control, m.alt, m.meta); };
        if (held(a.modifiers) != held(b.modifiers))
            return held(a.modifiers) < held(b.modifiers);
        return a.key < b.key;
    }
};

// A registered chord ("⇧⌘B", "⌃⌘↓", "F2") pressed with the base of control-chord mode that
// `chord_keys` gives for it.
KeyChord chord_of_label(std::uint8_t base, std::string_view label);

// A press read by where its key sits: a letter, digit or punctuation key counts as the unshifted character
// of the US layout at that place, so Ctrl+Shift+2 reported as "@" is still the "2" chord and other
// layouts' letters match the chord they are pressed as.
KeyChord chord_by_place(const KeyPress& press);
KeyChord chord_by_place(const gui::keyboard::KeyPressed& press);

// A press read by what its key types (a letter lower-cased), for the few chords named by their character.
KeyChord chord_as_typed(const KeyPress& press);
KeyChord chord_as_typed(const gui::keyboard::KeyPressed& press);

// Whether a press is the chord by what its key types, or, for a letter key of another script, by where the key
// sits on the US layout.
bool pressed_as_typed(const gui::keyboard::KeyPressed& press, const KeyChord& chord);

// A map from chords to an owner's commands, built once.
template <class Command> class KeyMap {
  public:
    void bind(KeyChord chord, Command command) { bindings_.insert_or_assign(std::move(chord), std::move(command)); }
    const Command* find(const KeyChord& chord) const {
        auto found = bindings_.find(chord);
        return found == bindings_.end() ? nullptr : &found->second;
    }
    const std::map<KeyChord, Command>& bindings() const { return bindings_; }

  private:
    std::map<KeyChord, Command> bindings_;
};

} // namespace ui::keys
