#pragma once

// What the Explorer does to files: a new file or folder and a rename in place, a move into another folder,
// and deletion to the Trash after a confirmation. Each is refused while a File Manager write or a Source
// Control worktree change runs, is carried out by a job (one at a time, in the order asked), stays inside the
// root that owns the entry, and carries what it did to the open documents and the git status when the job
// answers. The tree itself belongs to the sidebar, which reveals the result.

#include <studio/app/update.hpp>
#include <studio/app/dialogs/state.hpp>
#include <studio/app/source_control/source_control.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio::services::tree_ops {

using app::StudioApp;

// The inline name field's kinds: the field and the operation share one enumeration.
using EditKind = app::sidebar::TreeEdit::Kind;
using app::sidebar::TreeChange;

// The Explorer's selected entry below a root while the Explorer panel shows: what Rename… and Delete…
// act on; a root row never is one.
struct Entry {
    std::filesystem::path path;
    bool folder = false;
};
std::optional<Entry> mutable_entry(const StudioApp& app);

// New File… and New Folder…: the name field opens in the selected folder (a selected file's own folder;
// the project folder without a selection). Gives the task that focuses the field.
app::Task begin_tree_edit(StudioApp& app, bool folder);
// Rename…: the name field opens over the selected entry with its name selected.
app::Task begin_rename(StudioApp& app);
// Enter in the name field: a job carries the edit out; the field waits for its answer (Enter again does
// nothing meanwhile), which closes it and reveals the new entry, or leaves it open with the reason. A busy
// gate keeps the field as it was and says so in the notice.
app::Task commit_tree_edit(StudioApp& app);
// Delete…: asks first; accepting the question runs `delete_entry`.
void ask_delete(StudioApp& app);
// The end of an Explorer drag: a drag over a folder moves the entry there, in a job. The drag is over either way.
app::Task drop_tree_drag(StudioApp& app);

// The question Delete… asks about an entry.
app::dialogs::confirm::Confirm delete_confirmation(const std::filesystem::path& path, bool folder);
// The confirmed delete, in a job: to the Trash, never for good; the outcome is the notice.
app::Task delete_entry(StudioApp& app, const std::filesystem::path& path);

// What a change's job does, off the window's thread, in the project it was asked in: a new file is created
// exclusively, so one that appeared after the name check is never truncated; a rename, a move or a new
// entry never replaces one; a delete goes to the Trash. Each stays inside the root that owns the entry.
// Gives the path made (for a delete, the path deleted).
std::expected<std::filesystem::path, app::sidebar::TreeRefusal> carry_out(const project::Project& project,
                                                                          const TreeChange& change);
// A change's job answered: what it did reaches the open documents, the tree and the git status, or the
// reason reaches the name field that asked (else the notice). The next waiting change starts.
app::Task changed(StudioApp& app, const app::sidebar::TreeChangeDone& done);

std::string outside_notice(const std::filesystem::path& path);
std::optional<std::filesystem::path> entry_relative_to(const std::filesystem::path& base,
                                                       const std::filesystem::path& path);
app::dialogs::confirm::Confirm discard_confirmation(const std::vector<app::source_control::StatusEntry>& entries,
                                                    const std::string& path, bool root_known);

} // namespace studio::services::tree_ops
