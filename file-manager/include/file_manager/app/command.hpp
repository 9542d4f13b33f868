#pragma once

// Every command of the file manager's menus. The command table (`menu::row`) gives each its label, the
// shortcut its menu item shows, when it is enabled, the message it sends and the chords that press it;
// the menu bar, the key map and the tests all read that one table.

#include <cstdint>

namespace file_manager::app {

enum class Command : std::uint8_t {
    // File
    NewFile,
    NewFolder,
    NewDiskImage,
    Run,
    RunOnMachine,
    OpenInHexViewer,
    OpenWithDefaultApp,
    Rename,
    Delete,
    Quit,
    // Edit
    CopyToOtherPane,
    MoveToOtherPane,
    SelectAll,
    // Go
    Back,
    Forward,
    ParentFolder,
    GoToPlace,
    ToggleBookmark,
    Connections,
    DisconnectMount,
    DisconnectRetro,
    // View
    SwapSides,
    ToggleHidden,
    ToggleDock,
    HideMenuBar,
    LargerText,
    SmallerText,
    DefaultTextSize,
    NextTheme,
    // Help
    KeyboardShortcuts,
    Settings,
    Licences,
    About,
};

// Where a command's chords act, in the order the keys are tried: always (even over the picker and the
// dialogs), once no picker, dialog or context menu is open, or only over the panes with no card open.
enum class ChordScope : std::uint8_t { None, Always, OverCards, Panes };

} // namespace file_manager::app
