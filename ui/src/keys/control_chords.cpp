/*
 * Translates written key labels and physical key codes into the toolkit's keys and modifiers. For
 * a label, split_symbols separates the modifier symbols from the key part, chord_keys turns the
 * symbols into modifiers for the given base, and chord_of_label uses named_key to decide whether
 * the key part names a key or is a character. us_key_text and us_key go the other way in, from a
 * key's place on the keyboard to the character a US layout has there. chord_pressed compares a
 * real press with a label.
 */
#include <ui/keys/control_chords.hpp>
#include <ui/keys/key_chord.hpp>

#include <core/keys/symbols.hpp>

#include <array>
#include <cctype>
#include <utility>

namespace ui::keys {
namespace {

using core::keys::split_symbols;
using core::keys::Symbols;

using gui::NamedKey;

// Key parts that name a key rather than type a character.
constexpr std::array<std::pair<std::string_view, NamedKey>, 33> named_keys{{
    {"Del", NamedKey::Delete},          {"Delete", NamedKey::Delete},     {"\u2326", NamedKey::Delete},
    {"Backspace", NamedKey::Backspace}, {"\u232B", NamedKey::Backspace},  {"Return", NamedKey::Enter},
    {"Enter", NamedKey::Enter},         {"\u21A9", NamedKey::Enter},      {"Tab", NamedKey::Tab},
    {"\u21E5", NamedKey::Tab},          {"Esc", NamedKey::Escape},        {"Escape", NamedKey::Escape},
    {"\u238B", NamedKey::Escape},       {"Space", NamedKey::Space},       {"\u2423", NamedKey::Space},
    {"\u2190", NamedKey::ArrowLeft},    {"\u2192", NamedKey::ArrowRight}, {"\u2191", NamedKey::ArrowUp},
    {"\u2193", NamedKey::ArrowDown},    {"Left", NamedKey::ArrowLeft},    {"Right", NamedKey::ArrowRight},
    {"Up", NamedKey::ArrowUp},          {"Down", NamedKey::ArrowDown},    {"Home", NamedKey::Home},
    {"\u2196", NamedKey::Home},         {"End", NamedKey::End},           {"\u2198", NamedKey::End},
    {"PgUp", NamedKey::PageUp},         {"PageUp", NamedKey::PageUp},     {"\u21DE", NamedKey::PageUp},
    {"PgDn", NamedKey::PageDown},       {"PageDown", NamedKey::PageDown}, {"\u21DF", NamedKey::PageDown},
}};

} // namespace

// The table is matched exactly, including case, so "esc" is not found. Function keys are worked
// out from their number instead, and nullopt tells the caller to treat the text as a character.
std::optional<NamedKey> named_key(std::string_view key) {
    for (const auto& [text, value] : named_keys) {
        if (text == key) {
            return value;
        }
    }
    // A lone "F" is too short and stays the letter; at most two digits follow, so n cannot exceed
    // 99.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 24) {
            // Relies on F1 to F24 being consecutive enumerators: "F12" gives F1 + 12 - 1.
            return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1);
        }
    }
    return std::nullopt;
}

// Gives the unshifted character, with letters in lower case. The view points to a string literal,
// so it stays valid after the call.
std::optional<std::string_view> us_key_text(gui::Code code) {
    using gui::Code;
    static constexpr std::pair<Code, std::string_view> table[] = {
        {Code::KeyA, "a"},         {Code::KeyB, "b"},       {Code::KeyC, "c"},      {Code::KeyD, "d"},
        {Code::KeyE, "e"},         {Code::KeyF, "f"},       {Code::KeyG, "g"},      {Code::KeyH, "h"},
        {Code::KeyI, "i"},         {Code::KeyJ, "j"},       {Code::KeyK, "k"},      {Code::KeyL, "l"},
        {Code::KeyM, "m"},         {Code::KeyN, "n"},       {Code::KeyO, "o"},      {Code::KeyP, "p"},
        {Code::KeyQ, "q"},         {Code::KeyR, "r"},       {Code::KeyS, "s"},      {Code::KeyT, "t"},
        {Code::KeyU, "u"},         {Code::KeyV, "v"},       {Code::KeyW, "w"},      {Code::KeyX, "x"},
        {Code::KeyY, "y"},         {Code::KeyZ, "z"},       {Code::Digit0, "0"},    {Code::Digit1, "1"},
        {Code::Digit2, "2"},       {Code::Digit3, "3"},     {Code::Digit4, "4"},    {Code::Digit5, "5"},
        {Code::Digit6, "6"},       {Code::Digit7, "7"},     {Code::Digit8, "8"},    {Code::Digit9, "9"},
        {Code::Comma, ","},        {Code::Period, "."},     {Code::Minus, "-"},     {Code::Equal, "="},
        {Code::Slash, "/"},        {Code::Semicolon, ";"},  {Code::Quote, "'"},     {Code::BracketLeft, "["},
        {Code::BracketRight, "]"}, {Code::Backslash, "\\"}, {Code::Backquote, "`"},
    };
    for (const auto& [c, text] : table) {
        if (c == code) {
            return text;
        }
    }
    return std::nullopt;
}

// The pointer leads into a static array, so callers may keep it but do not own it. It is null for
// a code without a US character.
const gui::Key* us_key(gui::Code code) {
    // The array is indexed by code value up to Numpad9. A code added to us_key_text with a higher
    // value would need a larger bound here to be found.
    static constexpr std::size_t places = static_cast<std::size_t>(gui::Code::Numpad9) + 1;
    static const std::array<std::optional<gui::Key>, places> keys = [] {
        std::array<std::optional<gui::Key>, places> made;
        for (std::size_t i = 0; i < places; ++i)
            if (auto text = us_key_text(static_cast<gui::Code>(i)))
                made[i] = gui::Key::character(std::string(*text));
        return made;
    }();
    const auto index = static_cast<std::size_t>(code);
    // The bound is tested first, as a larger code would read past the array.
    return index < places && keys[index] ? &*keys[index] : nullptr;
}

std::string shown_label(std::uint8_t base, std::string_view label) {
    return chord_label(word_labels, base, label);
}

// Without command the label's modifiers carry over unchanged and base plays no part. With command,
// base selects how they are rearranged.
ChordKeys chord_keys(std::uint8_t base, std::string_view label) {
    Symbols s = split_symbols(label);
    ChordKeys keys;
    keys.key = s.key;
    if (!s.command) {
        keys.modifiers.shift = s.shift;
        keys.modifiers.alt = s.option;
        keys.modifiers.control = s.control;
        return keys;
    }
    // This assignment replaces the whole modifier set, so it has to come before the flags below
    // are added.
    keys.modifiers = gui::Modifiers::command_key();
    if (base == 0) {
        keys.modifiers.shift = s.shift;
        // Option and control both become alt here, so labels that differ only in those two give
        // the same chord.
        keys.modifiers.alt = s.option || s.control;
    } else if (base == 1) {
        // Shift is always held for this base, so a shift in the label has to show as alt: command
        // with shift becomes command, shift and alt.
        keys.modifiers.shift = true;
        keys.modifiers.alt = s.shift || s.option;
    } else {
        // Alt is always held for the remaining bases, which leaves shift as the only symbol that
        // still makes a difference.
        keys.modifiers.alt = true;
        keys.modifiers.shift = s.shift;
    }
    return keys;
}

// The label is parsed again on each call, and the comparison follows the rules of
// pressed_as_typed.
bool chord_pressed(const gui::keyboard::KeyPressed& press, std::uint8_t base, std::string_view label) {
    return pressed_as_typed(press, chord_of_label(base, label));
}

// Builds a press from text alone. The text goes into the key, the modified key and the typed text,
// so readers of any of them agree; the modifiers and physical key keep their defaults.
gui::keyboard::KeyPressed composed_key_press(std::string_view text) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character(std::string(text));
    press.modified_key = press.key;
    press.text = std::string(text);
    press.location = gui::KeyLocation::Standard;
    press.repeat = false;
    return press;
}

} // namespace ui::keys
