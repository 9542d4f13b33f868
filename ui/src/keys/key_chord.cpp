/*
 * Reduces both key presses and written labels to a KeyChord, so that testing a shortcut is a plain
 * equality. A press can be read by what it typed or by the US character at its place on the
 * keyboard. Single characters are lower-cased on both sides, so case does not decide a match.
 */
#include <ui/keys/control_chords.hpp>
#include <ui/keys/key_chord.hpp>

#include <cctype>

namespace ui::keys {

namespace {

std::string lower_one(std::string text) {
    if (text.size() == 1)
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

KeyChord typed_chord(const gui::Modifiers& held, const gui::Key& key) {
    KeyChord chord;
    chord.modifiers = held;
    if (const std::string* typed = key.as_character())
        chord.key = lower_one(*typed);
    else
        chord.key = std::get<gui::NamedKey>(key.value);
    return chord;
}

// Named keys, and codes without a US character, keep the typed reading.
KeyChord placed_chord(const gui::Modifiers& held, const gui::Key& key, gui::Code code) {
    KeyChord chord = typed_chord(held, key);
    if (key.as_character() != nullptr)
        if (auto place = us_key_text(code))
            chord.key = std::string(*place);
    return chord;
}

} // namespace

KeyChord chord_of_label(std::uint8_t base, std::string_view label) {
    ChordKeys keys = chord_keys(base, label);
    KeyChord chord;
    chord.modifiers = keys.modifiers;
    if (auto named = named_key(keys.key))
        chord.key = *named;
    else
        chord.key = lower_one(keys.key);
    return chord;
}

KeyChord chord_as_typed(const KeyPress& press) {
    return typed_chord(press.held, press.key);
}

KeyChord chord_as_typed(const gui::keyboard::KeyPressed& press) {
    return typed_chord(press.modifiers, press.key);
}

KeyChord chord_by_place(const KeyPress& press) {
    return placed_chord(press.held, press.key, press.physical.code);
}

KeyChord chord_by_place(const gui::keyboard::KeyPressed& press) {
    return placed_chord(press.modifiers, press.key, press.physical.code);
}

// The place counts only when the typed character is outside ASCII. A Cyrillic letter typed on the
// C key can thus match "c", while a Latin layout with moved letters is judged by its letters
// alone.
bool pressed_as_typed(const gui::keyboard::KeyPressed& press, const KeyChord& chord) {
    if (chord_as_typed(press) == chord)
        return true;
    const std::string* typed = press.key.as_character();
    return typed != nullptr && !typed->empty() && static_cast<unsigned char>((*typed)[0]) >= 0x80 &&
           chord_by_place(press) == chord;
}

} // namespace ui::keys
