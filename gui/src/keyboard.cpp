/*
 * Maps an X11 key code to a physical key through a table of 128 entries that is built at compile
 * time. The keys are entered by their place on the keyboard, so the user's layout has no say in
 * the result. A key code outside the table, or one without an entry, gives Unidentified.
 */
#include "gui/keyboard.hpp"

#include <array>

namespace gui {

Code code_from_x11_keycode(std::uint32_t keycode) {
    // X11 key codes are Linux evdev codes plus 8; the table is indexed by evdev code.
    static constexpr auto table = [] {
        std::array<Code, 128> t{};
        // The gaps, such as 84, 85 and 101, keep this value.
        t.fill(Code::Unidentified);
        // Takes the evdev code itself, without the offset of 8. An index of 128 or more would not
        // compile, as the table is a constant expression.
        auto set = [&](int evdev, Code code) { t[static_cast<std::size_t>(evdev)] = code; };
        set(1, Code::Escape);
        // In the order of the number row, with 0 last: code 2 is Digit1 and code 11 is Digit0.
        const Code digits[] = {Code::Digit1, Code::Digit2, Code::Digit3, Code::Digit4, Code::Digit5,
                               Code::Digit6, Code::Digit7, Code::Digit8, Code::Digit9, Code::Digit0};
        for (int i = 0; i < 10; ++i)
            set(2 + i, digits[i]);
        set(12, Code::Minus);
        set(13, Code::Equal);
        set(14, Code::Backspace);
        set(15, Code::Tab);
        // Codes 16 to 25, from left to right. KeyQ names the key in that place even where the
        // layout types another letter with it.
        const Code top[] = {Code::KeyQ, Code::KeyW, Code::KeyE, Code::KeyR, Code::KeyT,
                            Code::KeyY, Code::KeyU, Code::KeyI, Code::KeyO, Code::KeyP};
        for (int i = 0; i < 10; ++i)
            set(16 + i, top[i]);
        set(26, Code::BracketLeft);
        set(27, Code::BracketRight);
        set(28, Code::Enter);
        set(29, Code::ControlLeft);
        // Only nine letters, codes 30 to 38; Semicolon follows at 39.
        const Code home[] = {Code::KeyA, Code::KeyS, Code::KeyD, Code::KeyF, Code::KeyG,
                             Code::KeyH, Code::KeyJ, Code::KeyK, Code::KeyL};
        for (int i = 0; i < 9; ++i)
            set(30 + i, home[i]);
        set(39, Code::Semicolon);
        set(40, Code::Quote);
        set(41, Code::Backquote);
        set(42, Code::ShiftLeft);
        set(43, Code::Backslash);
        // Codes 44 to 50, up to the Comma at 51.
        const Code bottom[] = {Code::KeyZ, Code::KeyX, Code::KeyC, Code::KeyV, Code::KeyB, Code::KeyN, Code::KeyM};
        for (int i = 0; i < 7; ++i)
            set(44 + i, bottom[i]);
        set(51, Code::Comma);
        set(52, Code::Period);
        set(53, Code::Slash);
        set(54, Code::ShiftRight);
        set(55, Code::NumpadMultiply);
        set(56, Code::AltLeft);
        set(57, Code::Space);
        set(58, Code::CapsLock);
        // F1 to F10 take codes 59 to 68, while F11 and F12 sit apart at 87 and 88.
        const Code f[] = {Code::F1, Code::F2, Code::F3, Code::F4, Code::F5,
                          Code::F6, Code::F7, Code::F8, Code::F9, Code::F10};
        for (int i = 0; i < 10; ++i)
            set(59 + i, f[i]);
        set(69, Code::NumLock);
        set(70, Code::ScrollLock);
        set(71, Code::Numpad7);
        set(72, Code::Numpad8);
        set(73, Code::Numpad9);
        set(74, Code::NumpadSubtract);
        set(75, Code::Numpad4);
        set(76, Code::Numpad5);
        set(77, Code::Numpad6);
        set(78, Code::NumpadAdd);
        set(79, Code::Numpad1);
        set(80, Code::Numpad2);
        set(81, Code::Numpad3);
        set(82, Code::Numpad0);
        set(83, Code::NumpadDecimal);
        set(86, Code::IntlBackslash);
        set(87, Code::F11);
        set(88, Code::F12);
        set(96, Code::NumpadEnter);
        set(97, Code::ControlRight);
        set(98, Code::NumpadDivide);
        set(99, Code::PrintScreen);
        set(100, Code::AltRight);
        set(102, Code::Home);
        set(103, Code::ArrowUp);
        set(104, Code::PageUp);
        set(105, Code::ArrowLeft);
        set(106, Code::ArrowRight);
        set(107, Code::End);
        set(108, Code::ArrowDown);
        set(109, Code::PageDown);
        set(110, Code::Insert);
        set(111, Code::Delete);
        set(119, Code::Pause);
        set(125, Code::MetaLeft);
        set(126, Code::MetaRight);
        set(127, Code::ContextMenu);
        return t;
    }();
    // The key code is unsigned, so 5 - 8 would wrap to a huge number; the first test catches it
    // before the subtraction. Key code 24 gives index 16, KeyQ; 135 gives 127, the last entry; 136
    // is already outside.
    if (keycode < 8 || keycode - 8 >= table.size())
        return Code::Unidentified;
    return table[keycode - 8];
}

} // namespace gui
