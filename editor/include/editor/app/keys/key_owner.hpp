#pragma once

// Who has the editor's keys, worked out once per press from the editor's state: its fields, menus,
// questions and pages stand in front of the workspace in this order, and the first one present takes the
// key whole.

#include <cstdint>

namespace editor::app {

class EditorApp;

enum class KeyOwner : std::uint8_t {
    Rename,         // an inline rename field, a file's or a tab group's: its own widget types
    ColorMenu,      // a tab group's colour menu
    RepoPicker,     // the comparison's repository picker
    ComparePicker,  // the comparison's file picker
    DiskQuestion,   // the question about the focused file, changed on disk
    Prompt,         // a pending question about unsaved changes
    Settings,       // the settings page
    LegalPage,      // the about or the licences page
    Help,           // the help page
    FindBar,        // the find and replace row
    MenuBar,        // an open menu of the menu bar
    HostPage,       // a host page, or a document the File Manager is writing
    StandardPrompt, // the standard key map's prompt
    Sidebar,        // a focused section of the workspace sidebar
    MarkdownPane,   // a focused pane that shows rendered Markdown
    Document,       // the focused document's key map
};

KeyOwner key_owner(const EditorApp& app);

} // namespace editor::app
