#pragma once

// What the Explorer does to files and through them: new file and folder and rename in place, delete to
// the Trash after a confirmation, move by drag and drop, bookmarks, a row's activation, and revealing a
// path. Every change waits for the File Manager (see file_effects.hpp) and is applied to the editor and
// the tree afterwards.

#include <studio/app/source_control.hpp>
#include <studio/app/update.hpp>
#include <studio/project/activation.hpp>
#include <studio/services/tree_edit.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace studio::services::tree_ops {

using app::StudioApp;
using Task = app::Task;

enum class OpenMode : std::uint8_t { Preview = 0, Keep = 1, NewTab = 2 };

// The Explorer is shown, its tree exists and its selected row is an entry inside a root (not a root row).
bool explorer_has_selection(const StudioApp& app);
std::optional<std::filesystem::path> mutable_entry(const StudioApp& app);

// New File… and New Folder…: the name field opens in the chosen folder.
Task begin_tree_edit(StudioApp& app, bool folder);
// Rename…: the name field opens on the selected entry with its name selected.
Task begin_rename(StudioApp& app);
void edit_input(StudioApp& app, std::string text);
// Enter in the name field.
Task commit_tree_edit(StudioApp& app);

// Delete…: asks first; the confirmation's acceptance calls delete_entry.
void request_delete(StudioApp& app);
void delete_entry(StudioApp& app, const std::filesystem::path& path);

// The pointer was released during a drag of an entry.
void drop_tree_drag(StudioApp& app);

Task open_bookmark(StudioApp& app, std::size_t index, OpenMode mode);
Task perform_activation(StudioApp& app, const project::Activation& activation, OpenMode mode);
void reveal_in_tree(StudioApp& app, const std::filesystem::path& path);
void reveal_source(StudioApp& app, const std::filesystem::path& path, std::size_t line, std::size_t column);

// The Explorer tree over the open project's roots, built when missing and rebuilt otherwise; none without a
// project.
void rebuild_tree(StudioApp& app);

std::string outside_notice(const std::filesystem::path& path);
std::optional<std::filesystem::path> entry_relative_to(const std::filesystem::path& base,
                                                       const std::filesystem::path& path);
app::dialogs::confirm::Confirm discard_confirmation(const std::vector<app::source_control::StatusEntry>& entries,
                                                    const std::string& path, bool root_known);

} // namespace studio::services::tree_ops
