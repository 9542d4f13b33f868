#pragma once

// The sidebar's messages, what keeps its trees in step with the project and the editor, and its view.

#include <studio/app/update.hpp>

#include <type_traits>

namespace studio::app::sidebar {

// How an activated row opens: a preview tab on a press, a kept tab on a double click, a new tab on a
// middle click.
enum class OpenMode : std::uint8_t { Preview, Keep, NewTab };

// Runs after every message: the Explorer follows the project's roots and asks for the folder listings
// its rows need, the Docs catalog follows the active target, and the Outline follows the active
// document while it shows. Gives the background jobs it started.
Task sync(StudioApp& app);

// Lists every folder the Explorer has seen again; the rows change when the listings come back.
Task refresh_explorer(StudioApp& app);

// The left button came up: an Explorer drag ends (moving the entry is the workbench services' part).
void pointer_released(StudioApp& app);

Task perform_activation(StudioApp& app, const project::Activation& activation, OpenMode mode);

// The handlers of the sidebar's messages.
Task handle(StudioApp& app, msg::SidebarPanelSelected& m);
Task handle(StudioApp& app, msg::SidebarTabsScrolled& m);
Task handle(StudioApp& app, msg::TreeRowPressed& m);
Task handle(StudioApp& app, msg::TreeRowEntered& m);
Task handle(StudioApp& app, msg::TreeRowExited& m);
Task handle(StudioApp& app, msg::TreeRowDoubleClicked& m);
Task handle(StudioApp& app, msg::TreeRowMiddleClicked& m);
Task handle(StudioApp& app, msg::ExplorerRefresh& m);
Task handle(StudioApp& app, msg::ExplorerTogglePin& m);
Task handle(StudioApp& app, msg::TreeEditInput& m);
Task handle(StudioApp& app, msg::TreeEditCancelled& m);
Task handle(StudioApp& app, msg::BookmarkPressed& m);
Task handle(StudioApp& app, msg::BookmarkDoubleClicked& m);
Task handle(StudioApp& app, msg::BookmarkMoved& m);
Task handle(StudioApp& app, msg::BookmarkUnpinned& m);
Task handle(StudioApp& app, msg::DocsQueryChanged& m);
Task handle(StudioApp& app, msg::ExplorerListed& m);
Task handle(StudioApp& app, msg::OutlineBuilt& m);

// The Explorer's file operations, which the workbench services carry out.
template <class M>
concept explorer_operation = std::is_same_v<M, msg::ExplorerNewFile> || std::is_same_v<M, msg::ExplorerNewFolder> ||
                             std::is_same_v<M, msg::ExplorerRename> || std::is_same_v<M, msg::ExplorerDelete> ||
                             std::is_same_v<M, msg::TreeEditSubmit> || std::is_same_v<M, msg::ExplorerFolders>;

template <class M>
concept handled = requires(StudioApp& app, M& m) {
    { handle(app, m) } -> std::same_as<Task>;
};

gui::Element<Message> sidebar_view(const StudioApp& app);

} // namespace studio::app::sidebar
