#pragma once

// Chord texts for menus, notices and pages, taken from the shortcut registry, and which messages an
// active menu bar holds back.

#include <ui/menu.hpp>

#include <string>
#include <string_view>

namespace studio::menus {

// The shown text of a registered chord ("⇧⌘O" → "Ctrl+Shift+Alt+O"). An unregistered chord is a broken
// rule of the program and stops it.
std::string studio_chord(std::string_view chord);

// The shown shortcut of the registry row whose action is exactly `label`; stops the program for none.
std::string item_shortcut(std::string_view label);

// What a studio message is, as far as an active menu bar cares.
enum class MessageClass {
    WindowEvent,        // keys and window events reach the bar's own key handling
    WindowMousePress,   // a window event that is a mouse button press
    CapturedMousePress, // a press a widget captured
    MenuChosen,
    MenuOpen,
    MenuHoverTitle,
    MenuHoverItem,
    Tick,                  // the periodic tick and the 530 ms tick
    FileManagerBackground, // the file manager's timers and the results of its jobs
    UserInput,             // editor, button, dialog and other widget messages
};

// Whether the dispatcher drops the message. A mouse press closes an armed bar first and then goes through.
bool swallowed_by_menu(ui::menu::MenuBarState& bar, MessageClass message);

} // namespace studio::menus
