#pragma once

// The sidebar's messages, what keeps its trees in step with the project and the editor, and its view.

#include <studio/app/update.hpp>
#include <studio/services/gate.hpp>

#include <filesystem>
#include <optional>

namespace studio::app::sidebar {

// How an activated row opens: a preview tab on a press, a kept tab on a double click, a new tab on a
// middle click.
enum class OpenMode : std::uint8_t { Preview, Keep, NewTab };

// Runs after every message: the Explorer follows the project's roots and asks for the folder listings
// its rows need, the Docs catalog follows the active target, and the Outline follows the active
// document while it shows. Gives the background jobs it started.
Task sync(StudioApp& app);

// Counts the Explorer's row changes that came from its listings (an answer, a listing turning slow), which
// may come with a tick that changes nothing else.
std::uint64_t explorer_revision(const StudioApp& app);

// Lists every folder the Explorer has seen again; the rows change when the listings come back.
void refresh_explorer(StudioApp& app);

// The left button came up: an Explorer drag ends, dropping the entry on the folder it is over (a job moves it).
Task pointer_released(StudioApp& app);

// Files changed on disk: expanded folders follow moves and forget removals, and the Explorer's listed
// folders are read again after this message.
void files_changed(StudioApp& app, const services::gate::Changes& changes);

// The attached folder that Remove Folder from Explorer would detach: the selected root row other than
// the project folder, while the Explorer shows.
std::optional<std::filesystem::path> detachable_folder(const StudioApp& app);

// A listing arrived: a row waiting to be revealed is selected once it is there.
void explorer_listed(StudioApp& app);

// Selects `path`'s row, expanding its parent; a row not listed yet is selected when its listing arrives.
void reveal_in_tree(StudioApp& app, const std::filesystem::path& path);

// The tree of the panel the sidebar shows, when it has one.
const StudioTree* panel_tree(const StudioApp& app);
StudioTree* panel_tree(StudioApp& app);

// The id of the virtual list that holds the shown tree's rows.
inline constexpr std::string_view tree_list_id = "studio-sidebar-tree";

// F2 renames the Explorer's selected entry, wherever the keyboard is.
bool renames_on_f2(const StudioApp& app, const gui::keyboard::KeyPressed& press);
// A key while the sidebar has the keyboard (no Command chord): Backspace and Delete delete the Explorer's
// selected entry, P pins it, Enter opens the selected row in a kept tab, the arrows move, fold and unfold.
Task key(StudioApp& app, const gui::keyboard::KeyPressed& press);

Task perform_activation(StudioApp& app, const project::Activation& activation, OpenMode mode);

// A documentation page: its tab's title, its Markdown, its identifier and the line to show first.
struct Page {
    std::string title;
    std::string text;
    std::string id;
    std::uint64_t line = 0;
};
// Opens the page as a read-only rendered document in the editor area, or brings its open tab forward.
Task open_page(StudioApp& app, const Page& page, OpenMode mode);

gui::Element<Message> sidebar_view(const StudioApp& app);

} // namespace studio::app::sidebar
