#pragma once

// The editor's side of comparing against git: the pickers, the session, the diff pane pairs, reverting a
// change and the git diff of one file.

#include <editor/app/editor_app.hpp>
#include <editor/modes/key_press.hpp>
#include <editor/render/diff_tint.hpp>

#include <optional>
#include <string>

namespace editor::app {

Task comparison_update(EditorApp& app, CompareMessage message);
// Keys while a comparison picker is open; nothing when none is.
std::optional<Task> comparison_key(EditorApp& app, const ui::keys::KeyPress& key);
// Keys while the changed-file list has the keyboard; nothing when it has not.
std::optional<Task> changes_section_key(EditorApp& app, const ui::keys::KeyPress& key);
// The standard key map's change keys of the text panes (F7); nothing for another key. Vim's "]c", "[c"
// and "dc" are rows of its key tables.
std::optional<Task> comparison_pane_key(EditorApp& app, const ui::keys::KeyPress& key, bool vim);
// ":compare" and ":gdiff" with its arguments; nothing for another command.
std::optional<Task> comparison_command(EditorApp& app, const std::string& command);
void complete_compare(EditorApp& app, const io::read_purpose::Compare& purpose, fs_agent::ReadResult result);

void compare_open(EditorApp& app);
void compare_repo_commit(EditorApp& app);
void compare_references(EditorApp& app, const std::string& root);
void compare_picker_commit(EditorApp& app);
void compare_scan(EditorApp& app);
void open_compare_diff(EditorApp& app);
// After the session moved to another commit and its scan answered: the open diff tabs of the comparison name
// the new caption and show that commit's side.
void follow_comparison_tabs(EditorApp& app);

// Jobs that bring the lagging diffs of the active tab's pane pairs up to date, after every message; and the
// answer of one.
Task refresh_pair_diffs(EditorApp& app);
void pair_diffed(EditorApp& app, compare_msg::PairDiffed answer);
// Brings the diff of the pane's pair up to date at once, for what must act on the current text.
void settle_pair_diff(EditorApp& app, const EditorPane& pane);

void jump_to_hunk(EditorApp& app, bool forward);
Task revert_hunk(EditorApp& app);
Task open_gdiff(EditorApp& app, compare::DiffKind kind);
Task git_diff_cycle(EditorApp& app);

// A read-only snapshot document of a text, with no file path.
DocumentId install_snapshot(EditorApp& app, std::string_view text, const text::lang::Language* language,
                            std::optional<RevisionView> source);
// A read-only view of a file's bytes as a revision holds them, decoded as the file itself would be.
DocumentId install_revision(EditorApp& app, std::string bytes, const text::lang::Language* language,
                            RevisionView source);
// Appends a tab holding the pair (new-side pane first, with the focus, old-side pane split in to its right),
// makes it active and remembers the tab that was active as the return point.
void push_diff_tab(EditorApp& app, EditorPane new_pane, EditorPane old_pane, std::string title);

} // namespace editor::app
