#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace gui {

// Keys with a meaning of their own rather than a character.
enum class NamedKey {
    Unidentified,
    Enter,
    Tab,
    Space,
    Backspace,
    Delete,
    Escape,
    Insert,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Home,
    End,
    PageUp,
    PageDown,
    Shift,
    Control,
    Alt,
    Meta,
    CapsLock,
    NumLock,
    ScrollLock,
    AltGraph,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    PrintScreen,
    Pause,
    ContextMenu,
};

// The logical key: what the active keyboard layout says the key means. A character key holds the
// character unshifted by Shift where the layout allows (the "a" key is "a" with or without Shift;
// the text of the event says what is typed).
struct Key {
    std::variant<NamedKey, std::string> value = NamedKey::Unidentified;

    static Key named(NamedKey key) { return Key{key}; }
    static Key character(std::string text) { return Key{std::move(text)}; }
    bool is_named(NamedKey key) const {
        const auto* named = std::get_if<NamedKey>(&value);
        return named != nullptr && *named == key;
    }
    // The character, or nullptr for a named key.
    const std::string* as_character() const { return std::get_if<std::string>(&value); }
    friend bool operator==(const Key&, const Key&) = default;
};

// The physical key, independent of the layout, named after its place on a US keyboard.
enum class Code {
    Unidentified,
    Backquote,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Minus,
    Equal,
    Backspace,
    Tab,
    KeyQ,
    KeyW,
    KeyE,
    KeyR,
    KeyT,
    KeyY,
    KeyU,
    KeyI,
    KeyO,
    KeyP,
    BracketLeft,
    BracketRight,
    Backslash,
    CapsLock,
    KeyA,
    KeyS,
    KeyD,
    KeyF,
    KeyG,
    KeyH,
    KeyJ,
    KeyK,
    KeyL,
    Semicolon,
    Quote,
    Enter,
    ShiftLeft,
    IntlBackslash,
    KeyZ,
    KeyX,
    KeyC,
    KeyV,
    KeyB,
    KeyN,
    KeyM,
    Comma,
    Period,
    Slash,
    ShiftRight,
    ControlLeft,
    MetaLeft,
    AltLeft,
    Space,
    AltRight,
    MetaRight,
    ContextMenu,
    ControlRight,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    PrintScreen,
    ScrollLock,
    Pause,
    Insert,
    Home,
    PageUp,
    Delete,
    End,
    PageDown,
    ArrowUp,
    ArrowLeft,
    ArrowDown,
    ArrowRight,
    NumLock,
    NumpadDivide,
    NumpadMultiply,
    NumpadSubtract,
    NumpadAdd,
    NumpadEnter,
    NumpadDecimal,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
};

struct PhysicalKey {
    Code code = Code::Unidentified;
    // The platform's own scan code (an X11 key code under X), 0 when unknown.
    std::uint32_t scan_code = 0;
    friend bool operator==(const PhysicalKey&, const PhysicalKey&) = default;
};

// Where a key sits when a keyboard has it more than once.
enum class KeyLocation { Standard, Left, Right, Numpad };

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    // The Super (Windows) key on Linux keyboards.
    bool meta = false;

    // What stands for the command key (⌘) on this system. Linux keyboards have none, so Control does,
    // both in the toolkit's own widgets (copy, paste, select all) and in the program's ⌘ shortcuts,
    // which ui/keys builds from this: the one place that decides it.
    static constexpr Modifiers command_key() {
        Modifiers held;
        held.control = true;
        return held;
    }
    // Whether the command key is held (other modifiers may be held too).
    bool command() const {
        constexpr Modifiers key = command_key();
        return (!key.control || control) && (!key.meta || meta);
    }
    bool none() const { return !shift && !control && !alt && !meta; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The physical key for a platform scan code (X11 key codes, that is evdev codes plus 8).
Code code_from_x11_keycode(std::uint32_t keycode);

} // namespace gui
