#pragma once

// Every command of the editor's menus. The menu table (`modes::menu::table`) gives each its label, its
// shortcuts in both key maps, when it is enabled and the function that runs it; the menu bar, the key maps
// and the tests all read that one table.

#include <cstdint>

namespace editor::app {

enum class Command : std::uint8_t {
    // File
    NewWindow,
    NewTab,
    Open,
    ReloadFromDisk,
    Save,
    SaveAs,
    ClosePane,
    Quit,
    // Workspace
    NewWorkspace,
    RenameWorkspace,
    AddFolder,
    RemoveSelectedFolder,
    MoveFolderUp,
    MoveFolderDown,
    PreviousWorkspace,
    NextWorkspace,
    Refresh,
    // Comparison
    CompareAgainst,
    NextChangedFile,
    PreviousChangedFile,
    OpenChangedFile,
    RefreshComparison,
    CloseComparison,
    // Workspace bookmarks
    RevealActiveFile,
    PinActiveFile,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Indent,
    Outdent,
    CompleteWord,
    RenumberBasicLines,
    // Selection
    SelectAll,
    SelectLine,
    // Find
    Find,
    FindNext,
    FindPrevious,
    Replace,
    GoToLine,
    SetMark,
    JumpToMark,
    // View
    SplitLeftRight,
    SplitTopBottom,
    NextPane,
    MarkdownPreview,
    GitDiff,
    GitDiffStaged,
    GitDiffUnstaged,
    NextChange,
    PreviousChange,
    RevertChange,
    ToggleSoftWrap,
    ToggleFold,
    FoldAll,
    UnfoldAll,
    NextFold,
    PreviousFold,
    ZoomIn,
    ZoomOut,
    ResetZoom,
    Settings,
    Help,
    Licences,
    About,
    // Tabs
    CloseTab,
    NextTab,
    PreviousTab,
    CollapseGroup,
    GroupWithPrevious,
    GroupWithNext,
    UngroupTab,
    RenameGroup,
    RenameFile,
    TabColour,
};

} // namespace editor::app
