/*
 * Translates Qt's key, mouse, wheel and input-method events into the toolkit's own event types.
 * The functions keep no state: each result depends only on the event passed in. Key presses and
 * releases share translate(), so both describe a key in the same way, and a press then adds its
 * text and repeat flag. Where Qt's event has no counterpart, the mouse functions return an empty
 * optional.
 */
#include "gui/qt_events.hpp"

#include <QKeySequence>

namespace gui {
namespace {

// Covers keys identified by name rather than by a character. Several Qt codes may share one name:
// both Enter keys become Enter, and the location set in translate() tells the keypad's apart.
std::optional<NamedKey> named_key(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return NamedKey::Enter;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Here it is Tab again, and Shift is found in the
    // modifiers.
    case Qt::Key_Backtab:
        return NamedKey::Tab;
    case Qt::Key_Space:
        return NamedKey::Space;
    case Qt::Key_Backspace:
        return NamedKey::Backspace;
    case Qt::Key_Delete:
        return NamedKey::Delete;
    case Qt::Key_Escape:
        return NamedKey::Escape;
    case Qt::Key_Insert:
        return NamedKey::Insert;
    case Qt::Key_Left:
        return NamedKey::ArrowLeft;
    case Qt::Key_Right:
        return NamedKey::ArrowRight;
    case Qt::Key_Up:
        return NamedKey::ArrowUp;
    case Qt::Key_Down:
        return NamedKey::ArrowDown;
    case Qt::Key_Home:
        return NamedKey::Home;
    case Qt::Key_End:
        return NamedKey::End;
    case Qt::Key_PageUp:
        return NamedKey::PageUp;
    case Qt::Key_PageDown:
        return NamedKey::PageDown;
    case Qt::Key_Shift:
        return NamedKey::Shift;
    case Qt::Key_Control:
        return NamedKey::Control;
    case Qt::Key_Alt:
        return NamedKey::Alt;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return NamedKey::Meta;
    case Qt::Key_AltGr:
        return NamedKey::AltGraph;
    case Qt::Key_CapsLock:
        return NamedKey::CapsLock;
    case Qt::Key_NumLock:
        return NamedKey::NumLock;
    case Qt::Key_ScrollLock:
        return NamedKey::ScrollLock;
    case Qt::Key_Print:
        return NamedKey::PrintScreen;
    case Qt::Key_Pause:
        return NamedKey::Pause;
    case Qt::Key_Menu:
        return NamedKey::ContextMenu;
    default:
        break;
    }
    // Relies on F1 to F24 being consecutive in NamedKey, as they are in Qt: F5 is 4 past F1 in
    // both. A name inserted between them would shift the result.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (key - Qt::Key_F1));
    // Tells translate() to treat the key as a character.
    return std::nullopt;
}

// Tells typed text from control codes: Ctrl+C arrives with the text U+0003, which must not be
// inserted. One control character rejects the whole string, and so does an empty one.
bool is_printable(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// What a press and a release have in common. `key` disregards the modifiers for letters, while
// `modified_key` follows the text the event produced. Both keep their default value when
// translate() recognises nothing.
struct Translated {
    Key key;
    Key modified_key;
    PhysicalKey physical;
    KeyLocation location = KeyLocation::Standard;
    Modifiers modifiers;
};

Translated translate(const QKeyEvent& event) {
    Translated t;
    t.modifiers = modifiers_from_qt(event.modifiers());
    t.physical.scan_code = event.nativeScanCode();
    // The native scan code is read as an X11 keycode; the physical code found here also decides
    // left or right below.
    t.physical.code = code_from_x11_keycode(event.nativeScanCode());
    const int key = event.key();
    // Named keys are tried first, so Space becomes a name and not the character " ". Modifiers do
    // not change a name, hence the same value for both fields.
    if (auto named = named_key(key)) {
        t.key = t.modified_key = Key::named(*named);
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Letters: the key is the unshifted letter whatever the modifiers; the modified key
        // follows Shift (Caps Lock shows in the typed text).
        const char letter = static_cast<char>('a' + (key - Qt::Key_A));
        t.key = Key::character(std::string(1, letter));
        // With Ctrl held the text is a control code, so the letter is rebuilt from Shift: for
        // Ctrl+Shift+A, 'a' is 97 and 97 - 32 is 65, 'A'.
        const QString text = event.text();
        t.modified_key = is_printable(text) ? Key::character(text.toStdString())
                                            : Key::character(std::string(1, t.modifiers.shift ? letter - 32 : letter));
    } else if (key > 0 && key < 0x110000 && key != Qt::Key_unknown) {
        // For other character keys Qt's code is the Unicode code point, in upper case for letters:
        // 0xC4 (Ä) becomes "ä". The upper limit in the condition keeps out Qt's special keys,
        // which start at 0x01000000 and are not characters.
        const char32_t code_point = static_cast<char32_t>(key);
        const std::string character = QString::fromUcs4(&code_point, 1).toLower().toStdString();
        t.key = Key::character(character);
        const QString text = event.text();
        t.modified_key = is_printable(text) ? Key::character(text.toStdString()) : t.key;
    }
    // The keypad flag is looked at first, so a keypad key never gets a left or right location.
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        t.location = KeyLocation::Numpad;
    } else {
        // Qt gives left and right Shift the same key code; only the physical code tells them
        // apart.
        switch (t.physical.code) {
        case Code::ShiftLeft:
        case Code::ControlLeft:
        case Code::AltLeft:
        case Code::MetaLeft:
            t.location = KeyLocation::Left;
            break;
        case Code::ShiftRight:
        case Code::ControlRight:
        case Code::AltRight:
        case Code::MetaRight:
            t.location = KeyLocation::Right;
            break;
        default:
            break;
        }
    }
    return t;
}

} // namespace

Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers) {
    // Filled by position, so the order shift, control, alt, meta must match the fields of
    // Modifiers. Qt's other flags are dropped; the keypad flag shows up as a key location instead.
    return Modifiers{modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
                     modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::MetaModifier)};
}

// The text is set only when printable: Ctrl+C gives the key "c" and no text, so a shortcut does
// not also type something.
keyboard::KeyPressed key_press_from_qt(const QKeyEvent& event) {
    Translated t = translate(event);
    keyboard::KeyPressed pressed;
    pressed.key = std::move(t.key);
    pressed.modified_key = std::move(t.modified_key);
    pressed.physical = t.physical;
    pressed.location = t.location;
    pressed.modifiers = t.modifiers;
    if (is_printable(event.text()))
        pressed.text = event.text().toStdString();
    pressed.repeat = event.isAutoRepeat();
    return pressed;
}

// A release types nothing, so it carries neither text nor a repeat flag.
keyboard::KeyReleased key_release_from_qt(const QKeyEvent& event) {
    Translated t = translate(event);
    return keyboard::KeyReleased{std::move(t.key), std::move(t.modified_key), t.physical, t.location, t.modifiers};
}

// No button and an unknown button differ: the first gives nothing, while extra buttons without a
// name here still arrive as Other.
std::optional<MouseButton> mouse_button_from_qt(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    case Qt::BackButton:
        return MouseButton::Back;
    case Qt::ForwardButton:
        return MouseButton::Forward;
    case Qt::NoButton:
        return std::nullopt;
    default:
        return MouseButton::Other;
    }
}

std::optional<mouse::ButtonPressed> button_press_from_qt(const QMouseEvent& event) {
    // Qt's separate double-click event has another type and is turned away here. The double click
    // is read instead from the flag on the press that caused it.
    if (event.type() != QEvent::MouseButtonPress)
        return std::nullopt;
    const auto button = mouse_button_from_qt(event.button());
    if (!button)
        return std::nullopt;
    return mouse::ButtonPressed{*button, event.flags().testFlag(Qt::MouseEventCreatedDoubleClick)};
}

ScrollDelta scroll_delta_from_qt(const QWheelEvent& event) {
    // Smooth devices report pixels; notched wheels report eighths of a degree, 120 per notch.
    if (!event.pixelDelta().isNull())
        return {ScrollDelta::Unit::Pixels, static_cast<float>(event.pixelDelta().x()),
                static_cast<float>(event.pixelDelta().y())};
    // One notch of 120 is one line; 60 from a finer wheel is half a line, and the fraction is
    // kept.
    return {ScrollDelta::Unit::Lines, event.angleDelta().x() / 120.0f, event.angleDelta().y() / 120.0f};
}

// Yields up to two events, and their order matters: the commit ends the previous composition, and
// the preedit then describes the one that follows.
std::vector<input_method::Event> input_method_from_qt(const QInputMethodEvent& event) {
    std::vector<input_method::Event> events;
    if (!event.commitString().isEmpty())
        events.emplace_back(input_method::Commit{event.commitString().toStdString()});
    input_method::Preedit preedit{event.preeditString().toStdString(), std::nullopt};
    const QString text = event.preeditString();
    for (const auto& attribute : event.attributes()) {
        // Only text formats can mark a selected part; the cursor and other attributes are passed
        // over, as are empty ranges.
        if (attribute.type != QInputMethodEvent::TextFormat || attribute.length <= 0)
            continue;
        // Qt counts UTF-16 units, the preedit uses bytes, so each end is the UTF-8 size of the
        // text before it. In "aéb", start 1 and length 1 give bytes 1 to 3.
        const auto from = static_cast<std::size_t>(text.left(attribute.start).toUtf8().size());
        const auto to = static_cast<std::size_t>(text.left(attribute.start + attribute.length).toUtf8().size());
        // A format over the whole composition marks no part of it, so it is not a selection: in 4
        // bytes, 1 to 3 counts and 0 to 4 does not. If several ranges qualify, the last one stays.
        if (from < to && to - from < preedit.text.size())
            preedit.selection = std::make_pair(from, to);
    }
    // A commit with no new composition is sent alone. With neither text, an empty preedit still
    // goes out, so the receiver learns that the composition is gone.
    if (event.commitString().isEmpty() || !text.isEmpty())
        events.emplace_back(std::move(preedit));
    return events;
}

} // namespace gui
