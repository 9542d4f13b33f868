#pragma once

// What the Explorer does to files: a new file or folder and a rename in place, a move into another folder,
// and deletion to the Trash after a confirmation. Each waits for a running File Manager write or Source
// Control worktree change, stays inside the root that owns the entry, and carries what it did to the open
// documents and the git status. The tree itself belongs to the sidebar, which reveals the result.

#include <studio/app/update.hpp>
#include <studio/app/dialogs/state.hpp>
#include <studio/app/source_control.hpp>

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

// Why an operation did not happen: the gate was busy (its notice shows), or a sentence for the place the
// action was asked from (the name field's error line, or the notice with `tone`).
struct Refusal {
    bool busy = false;
    std::string text;
    app::Tone tone = app::Tone::Failure;
};

// Enter in the name field: `path` is the entry renamed or the folder the new item goes into. A new file is
// created exclusively, so one that appeared after the name check is never truncated. Gives the new path.
std::expected<std::filesystem::path, Refusal> commit_edit(StudioApp& app, EditKind kind,
                                                          const std::filesystem::path& path, std::string_view text);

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
// Enter in the name field: the edit is carried out and the new entry revealed, or the field stays open
// with the reason (a busy gate keeps it as it was and says so in the notice).
app::Task commit_tree_edit(StudioApp& app);
// Delete…: asks first; accepting the question runs `delete_entry`.
void ask_delete(StudioApp& app);
// The end of an Explorer drag: a drag over a folder moves the entry there. The drag is over either way.
void drop_tree_drag(StudioApp& app);

// The question Delete… asks about an entry.
app::dialogs::confirm::Confirm delete_confirmation(const std::filesystem::path& path, bool folder);
// The confirmed delete: to the Trash, never for good; the outcome is the notice.
void delete_entry(StudioApp& app, const std::filesystem::path& path);

// A dragged entry dropped on a folder of the same root; gives the new path, or shows why not.
std::optional<std::filesystem::path> move_entry(StudioApp& app, const std::filesystem::path& path,
                                                const std::filesystem::path& folder);

std::string outside_notice(const std::filesystem::path& path);
std::optional<std::filesystem::path> entry_relative_to(const std::filesystem::path& base,
                                                       const std::filesystem::path& path);
app::dialogs::confirm::Confirm discard_confirmation(const std::vector<app::source_control::StatusEntry>& entries,
                                                    const std::string& path, bool root_known);

} // namespace studio::services::tree_ops
