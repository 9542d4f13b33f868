#pragma once

// Translation of Qt's input events into the toolkit's events (used by the window runner).

#include "gui/event.hpp"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <vector>

namespace gui {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers);
keyboard::KeyPressed key_press_from_qt(const QKeyEvent& event);
keyboard::KeyReleased key_release_from_qt(const QKeyEvent& event);
std::optional<MouseButton> mouse_button_from_qt(Qt::MouseButton button);
// The press a window's mouse press or double-click event stands for. Qt hands a window the second press of a
// double click twice: as a press it marks as the double click's, then as a double-click event. The marked
// press carries the double click; the double-click event stands for no press of its own.
std::optional<mouse::ButtonPressed> button_press_from_qt(const QMouseEvent& event);
ScrollDelta scroll_delta_from_qt(const QWheelEvent& event);
// A composition update and/or a commit, in that order of the events it yields: commit first.
std::vector<input_method::Event> input_method_from_qt(const QInputMethodEvent& event);

} // namespace gui
