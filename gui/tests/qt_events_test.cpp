/*
 * Feeds hand-made Qt events to the conversion functions and compares the toolkit's own events with
 * what is expected. Keys go through key_press_from_qt, composed text through input_method_from_qt
 * and mouse presses through button_press_from_qt, which gives nothing for an event that is not to
 * count as a press. No window or event loop takes part.
 */
#include "gui/qt_events.hpp"

#include <gtest/gtest.h>

namespace {

using gui::Code;
using gui::Key;
using gui::NamedKey;

// X11 key codes of a PC keyboard (evdev code + 8).
constexpr quint32 x_b = 56, x_1 = 10, x_f5 = 71, x_shift_right = 62, x_kp_enter = 104;

// The scan code carries the physical key, while key and text carry what the layout made of it. The
// other native values are left at 0.
QKeyEvent key_event(int key, Qt::KeyboardModifiers modifiers, quint32 scan_code, const QString& text,
                    bool repeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, scan_code, 0, 0, text, repeat);
}

// The key ignores Shift for letters, the modified key follows it, and the code comes from the scan
// code alone. For Shift+1 Qt itself reports the exclamation mark as the key, so only the code
// still says Digit1. The control character Qt sends as text for Ctrl+Shift+B must not be typed
// into a field.
TEST(QtKeys, ChordsKeepTheUnshiftedKeyAllModifiersAndNoControlText) {
    struct Case {
        const char* name;
        QKeyEvent event;
        Key key;
        Key modified;
        Code code;
        gui::Modifiers modifiers;
        std::string text;
    };
    const Case cases[] = {
        {"plain letter",
         key_event(Qt::Key_B, Qt::NoModifier, x_b, "b"),
         Key::character("b"),
         Key::character("b"),
         Code::KeyB,
         {},
         "b"},
        {"shifted letter",
         key_event(Qt::Key_B, Qt::ShiftModifier, x_b, "B"),
         Key::character("b"),
         Key::character("B"),
         Code::KeyB,
         {.shift = true},
         "B"},
        {"ctrl+shift+b types nothing",
         key_event(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, x_b, "\x02"),
         Key::character("b"),
         Key::character("B"),
         Code::KeyB,
         {.shift = true, .control = true},
         ""},
        {"ctrl+alt+meta+b",
         key_event(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, x_b, ""),
         Key::character("b"),
         Key::character("b"),
         Code::KeyB,
         {.control = true, .alt = true, .meta = true},
         ""},
        {"shifted digit",
         key_event(Qt::Key_Exclam, Qt::ShiftModifier, x_1, "!"),
         Key::character("!"),
         Key::character("!"),
         Code::Digit1,
         {.shift = true},
         "!"},
        {"function key",
         key_event(Qt::Key_F5, Qt::NoModifier, x_f5, ""),
         Key::named(NamedKey::F5),
         Key::named(NamedKey::F5),
         Code::F5,
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pressed = gui::key_press_from_qt(c.event);
        EXPECT_EQ(pressed.key, c.key);
        EXPECT_EQ(pressed.modified_key, c.modified);
        EXPECT_EQ(pressed.physical.code, c.code);
        EXPECT_EQ(pressed.modifiers, c.modifiers);
        EXPECT_EQ(pressed.text, c.text);
    }
}

// Qt gives both Shift keys the same key value, so the side has to come from the scan code: 62 is
// the right one. The numpad's Enter arrives with a carriage return as text, which must be dropped.
TEST(QtKeys, LocationRepeatAndNumpad) {
    const auto shift = gui::key_press_from_qt(key_event(Qt::Key_Shift, Qt::ShiftModifier, x_shift_right, "", true));
    EXPECT_EQ(shift.location, gui::KeyLocation::Right);
    EXPECT_TRUE(shift.repeat);
    EXPECT_TRUE(shift.key.is_named(NamedKey::Shift));
    const auto enter = gui::key_press_from_qt(key_event(Qt::Key_Enter, Qt::KeypadModifier, x_kp_enter, "\r"));
    EXPECT_EQ(enter.location, gui::KeyLocation::Numpad);
    EXPECT_TRUE(enter.key.is_named(NamedKey::Enter));
    EXPECT_EQ(enter.physical.code, Code::NumpadEnter);
    EXPECT_EQ(enter.text, "");
}

// One Qt event can finish the old text and start a new composition. The commit has to be first,
// otherwise the finished text would be put in after the composition had already begun.
TEST(QtInputMethod, CommitComesBeforeTheNewComposition) {
    QInputMethodEvent event("ka", {});
    event.setCommitString("日");
    const auto events = gui::input_method_from_qt(event);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<gui::input_method::Commit>(events[0]).text, "日");
    EXPECT_EQ(std::get<gui::input_method::Preedit>(events[1]).text, "ka");
}

// A mouse event as Qt hands it to a window, marked when Qt made a double click of it.
struct QtMouse : QMouseEvent {
    QtMouse(QEvent::Type type, Qt::MouseButton button, bool made_double_click = false)
        : QMouseEvent(type, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier) {
        // Qt keeps this flag protected, which is why marking an event takes a subclass.
        m_doubleClick = made_double_click;
    }
};

// Qt hands a window the second press of a double click as a marked press and then as a double-click event:
// exactly one press reaches the widgets and it carries the double click, so a field selects the word instead
// of taking a third press that places the cursor again.
TEST(QtMouse, TheSecondPressOfADoubleClickIsOnePressThatCarriesIt) {
    const auto first = gui::button_press_from_qt(QtMouse(QEvent::MouseButtonPress, Qt::LeftButton));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->button, gui::MouseButton::Left);
    EXPECT_FALSE(first->double_click);
    const auto second = gui::button_press_from_qt(QtMouse(QEvent::MouseButtonPress, Qt::LeftButton, true));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->button, gui::MouseButton::Left);
    EXPECT_TRUE(second->double_click);
    // The marked press before it has already carried the double click, so this event must yield
    // nothing.
    EXPECT_FALSE(gui::button_press_from_qt(QtMouse(QEvent::MouseButtonDblClick, Qt::LeftButton)));
    EXPECT_FALSE(gui::button_press_from_qt(QtMouse(QEvent::MouseButtonRelease, Qt::LeftButton)));
    const auto right = gui::button_press_from_qt(QtMouse(QEvent::MouseButtonPress, Qt::RightButton));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->button, gui::MouseButton::Right);
}

} // namespace
