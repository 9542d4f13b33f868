#pragma once

// The Explorer-folders edits: attaching a folder through a picker and detaching the selected root. The
// studio carries out what an edit asks (the picker, the tree refresh, the selection, the notice).

#include <studio/build/contract.hpp>
#include <studio/project/folders.hpp>
#include <studio/project/list_editors.hpp>

#include <filesystem>
#include <optional>
#include <variant>

namespace studio::project::explorer_folders {

struct Add {};
// The picker's answer, with the project folder as it was when the picker opened.
struct Picked {
    std::filesystem::path project_folder;
    std::optional<std::filesystem::path> folder;
};
struct Remove {};
using Action = std::variant<Add, Picked, Remove>;

// The Explorer tree's selected row, when it is one of its visible rows.
struct SelectedRow {
    std::filesystem::path path;
    std::size_t depth = 0;
};

// The folder `Remove` would detach: a root row other than the project folder, while the Explorer shows.
std::optional<std::filesystem::path> detachable(bool explorer_shown, const Project* project,
                                                const std::optional<SelectedRow>& selected);

struct Outcome {
    std::optional<build::Notice> notice;
    std::optional<PickerRequest> picker;                   // a folder picker whose answer comes back as `Picked`
    bool refresh = false;                                  // the Explorer rebuilds over the new roots
    std::optional<std::filesystem::path> select_root;      // expand and select this new root's row
    bool show_explorer = false;                            // the sidebar shows the Explorer panel
    std::optional<std::filesystem::path> forget_expansion; // the detached folder's rows
    bool focus_sidebar = false;
};

Outcome update(Project* project, bool settings_open, const std::optional<std::filesystem::path>& detach,
               const Action& action);

// Whether `update` would attach or detach a folder: it then looks at the folders and writes the project file, so
// the studio runs it on a copy of the project in a job. Every other action only decides.
bool touches_files(const Project* project, bool settings_open, const std::optional<std::filesystem::path>& detach,
                   const Action& action);

} // namespace studio::project::explorer_folders
