#pragma once

// Who has the keyboard, worked out once for each key press: the first of these that is present takes it.

#include <studio/app/update.hpp>

#include <cstdint>

namespace studio::app {

enum class KeyboardOwner : std::uint8_t {
    Dialog,         // a modal dialog: confirmation, report, About, Open Recent, Settings, Shortcuts, New Project
    Menu,           // the menu bar, armed or open
    Wizard,         // the Set Up Machine wizard or its machine chooser
    TerminalRename, // a terminal's name field in the terminal list
    TreeEdit,       // the sidebar's inline name field (new file, new folder, rename)
    Editor,         // one of the editor's prompts, pickers, fields or menus
    FileManager,    // the file manager's dialog, menu, card or prompt
    // Nobody else: the studio's chords and F10, then the focused region's own keys.
    Terminal,       // the active terminal
    FileManagerTab, // the file manager's panes, shown in the central area
    Sidebar,        // the sidebar's trees
    Document,       // the editor's document
};

// Whether the owner is one of the workbench's own surfaces, which take keys only when nobody else claims them.
constexpr bool is_surface(KeyboardOwner owner) {
    return owner >= KeyboardOwner::Terminal;
}

KeyboardOwner keyboard_owner(const StudioApp& app);

// A keyboard event that no widget took, given to the owner decided for it once, as the press came.
Task route_key(StudioApp& app, const gui::keyboard::Event& event, KeyboardOwner owner);

// An Escape that a text field took: closes what the studio has open, in the order the studio stacks it.
Task cancel(StudioApp& app);

} // namespace studio::app
