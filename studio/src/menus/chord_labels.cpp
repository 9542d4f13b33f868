/*
 * Finds the shortcut text to show in menus and decides whether an open menu keeps a message to
 * itself. Labels come from the shortcut registry, so what is shown follows what is registered, and
 * a name without an entry is a fatal error.
 */
#include <studio/menus/chord_labels.hpp>

#include <studio/shortcuts/registry.hpp>

#include <core/fatal.hpp>
#include <ui/keys/control_chords.hpp>

namespace studio::menus {

std::string studio_chord(std::string_view chord) {
    const shortcuts::Shortcut* row = shortcuts::find_chord(chord);
    if (!row) {
        // The lines below use the row unchecked, so they depend on fatal() not returning.
        core::fatal("no shortcut registered for chord \"" + std::string(chord) + "\"");
    }
    return ui::keys::shown_label(row->label_kind, row->chord);
}

std::string item_shortcut(std::string_view label) {
    const shortcuts::Shortcut* row = shortcuts::find_action(label);
    if (!row) {
        core::fatal("no shortcut registered for menu item \"" + std::string(label) + "\"");
    }
    return ui::keys::shown_label(row->label_kind, row->chord);
}

bool swallowed_by_menu(ui::menu::MenuBarState& bar, MessageClass message) {
    using namespace ui::menu::bar_state;
    const bool press = message == MessageClass::WindowMousePress || message == MessageClass::CapturedMousePress;
    // A press closes an armed bar first, so the check below then lets that same press through.
    if (press && std::holds_alternative<Armed>(bar)) {
        bar = Closed{};
    }
    if (std::holds_alternative<Closed>(bar)) {
        return false;
    }
    switch (message) {
    case MessageClass::WindowEvent:
    case MessageClass::WindowMousePress:
    case MessageClass::MenuChosen:
    case MessageClass::MenuOpen:
    case MessageClass::MenuHoverTitle:
    case MessageClass::MenuHoverItem:
    case MessageClass::Tick:
    case MessageClass::FileManagerBackground:
        return false;
    case MessageClass::CapturedMousePress:
    case MessageClass::UserInput:
        // With the bar neither closed nor just disarmed, captured presses and user input stop
        // here.
        return true;
    }
    return true;
}

} // namespace studio::menus
