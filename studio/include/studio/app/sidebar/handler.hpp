#pragma once

// What the sidebar's messages do: showing and hiding it, its panels, trees, the Explorer's toolbar, inline field
// and file operations, the pins and the Docs filter.

#include <studio/app/update.hpp>

namespace studio::app::sidebar {

struct Handler {
    StudioApp& app;

    Task operator()(msg::SidebarToggled);
    Task operator()(msg::SidebarPanelToggled m);
    Task operator()(msg::SidebarPanelSelected m);
    Task operator()(msg::SidebarTabsScrolled m);
    Task operator()(msg::TreeRowPressed m);
    Task operator()(msg::TreeRowEntered m);
    Task operator()(msg::TreeRowExited m);
    Task operator()(msg::TreeRowDoubleClicked m);
    Task operator()(msg::TreeRowMiddleClicked m);
    Task operator()(msg::ExplorerRefresh m);
    Task operator()(msg::ExplorerTogglePin m);
    Task operator()(msg::TreeEditInput m);
    Task operator()(msg::TreeEditCancelled m);
    Task operator()(msg::BookmarkPressed m);
    Task operator()(msg::BookmarkDoubleClicked m);
    Task operator()(msg::BookmarkMoved m);
    Task operator()(msg::BookmarkUnpinned m);
    Task operator()(msg::DocsQueryChanged m);
    Task operator()(msg::OutlineBuilt m);
    Task operator()(msg::ExplorerReadsDue m);
    // The Explorer's file operations; the workbench services' tree operations change the files.
    Task operator()(msg::TreeDragReleased m);
    Task operator()(msg::ExplorerNewFile m);
    Task operator()(msg::ExplorerNewFolder m);
    Task operator()(msg::ExplorerRename m);
    Task operator()(msg::ExplorerDelete m);
    Task operator()(msg::TreeEditSubmit m);
    Task operator()(msg::ExplorerFolders m);
    // A job attached or detached a folder: the project takes the new list and the Explorer shows it.
    Task operator()(msg::ExplorerFoldersEdited m);
    // A job created, renamed, moved or deleted an entry: the tree and the open documents follow, or it says why not.
    Task operator()(msg::TreeChanged m);
    // A job looked for a pinned entry: it opens, or its row is shown in the Explorer, or the notice says why not.
    Task operator()(msg::BookmarkChecked m);
};

} // namespace studio::app::sidebar
