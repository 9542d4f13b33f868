#pragma once

// Vim's keys as tables: one per mode and one per pending prefix, each row binding a key to a named
// command with its description. A press is looked up once, in the table that the pane's mode and the
// pending prefix choose; a prefix ("g", "z", "d", "i" after an operator, "r", "m") is a state of its own
// that picks the table of the next key.

#include <editor/modes/key_press.hpp>
#include <editor/modes/vim_state.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace editor::app {
class EditorApp;
enum class VimMode : std::uint8_t;
} // namespace editor::app

namespace editor::modes::vim {

enum class Keymap : std::uint8_t {
    Normal,
    Visual,
    Insert,
    CommandLine,
    OperatorPending, // after "d", "c" or "y"
    AfterG,          // after "g" in normal mode
    VisualAfterG,    // after "g" in a visual mode
    AfterZ,          // after "z"
    AfterBracket,    // after "[" or "]"
    InnerObject,     // after an operator and "i"
    AroundObject,    // after an operator and "a"
};
inline constexpr std::size_t kKeymapCount = 11;

// A key as a table names it: one ASCII character or a named key, either held with Control or not. A Control
// chord's letter is lower-case; Shift is part of a character and is named apart only with a named key
// (Ctrl+Shift+Enter). Alt plays no part. Nothing else is in any table.
struct KeyCode {
    static constexpr std::uint16_t kNamed = 0x100;
    static constexpr std::uint16_t kControl = 0x200;
    static constexpr std::uint16_t kShift = 0x400;
    std::uint16_t value = 0; // 0: no key a table can name

    static constexpr KeyCode character(char c) { return KeyCode{static_cast<std::uint16_t>(c)}; }
    static constexpr KeyCode named(gui::NamedKey key) {
        return KeyCode{static_cast<std::uint16_t>(kNamed + static_cast<std::uint16_t>(key))};
    }
    // The key held with Control, and with Shift when `shift` is set (named keys only).
    static constexpr KeyCode control(KeyCode key, bool shift = false) {
        return KeyCode{static_cast<std::uint16_t>(key.value | kControl | (shift && key.is_named() ? kShift : 0))};
    }
    constexpr bool is_named() const { return (value & kNamed) != 0; }
    bool operator==(const KeyCode&) const = default;
};
inline constexpr std::size_t kKeyCodeLimit = 0x800;

// What only the editor's app can do for a key: run a command line, look a definition up, and the
// changes of a comparison.
namespace request {
struct RunCommand {
    std::string line;
};
struct FindDefinition {};
struct JumpToChange {
    bool forward = true;
};
struct RevertChange {};
struct FocusNextPane {};
} // namespace request
using Request = std::variant<std::monostate, request::RunCommand, request::FindDefinition, request::JumpToChange,
                             request::RevertChange, request::FocusNextPane>;

// One press on its way through a table.
struct Press {
    app::EditorApp& app;
    const ui::keys::KeyPress& key;
    VimPrefix prefix; // the prefix the key was typed after
    std::string text; // the key's character; empty for a named key
    Request request{};
};

using Handler = void (*)(Press&);

struct Binding {
    KeyCode key;
    std::string_view name;
    std::string_view description;
    Handler run;
};

std::span<const Binding> bindings(Keymap keymap);
// The row for a key, or none; built once per table.
const Binding* find(Keymap keymap, KeyCode key);
// Indexes every table; the window calls it as it starts, so that no press pays for it.
void build_tables();
// The table a mode reads its keys from when nothing is pending.
Keymap keymap_of(app::VimMode mode);

// Reads one key without Command in the pane's mode, after the prefix that was pending. A Control chord is
// looked up in the mode's table alone and ends what was pending. What only the app can do comes back.
Request press(app::EditorApp& app, const ui::keys::KeyPress& key, VimPrefix prefix);

} // namespace editor::modes::vim
