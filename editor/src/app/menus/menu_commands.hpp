/*
 * Gives the menu commands one common shape, an EditorApp in and a Task out, so that
 * run_menu_command can run whichever entry it is given. A command that is done at once changes the
 * app and returns an empty task. One that needs a file dialog or the clipboard returns a task,
 * whose answer comes back later as a Message. The text commands test for focused or writable text
 * themselves and do nothing without it, so a key chord can run them without asking the menu first.
 */
#pragma once

// What each menu command does, one named function per command of `Command`. The menu table binds each to
// its entry; change what a command does here without touching the table.

#include <editor/app/editor_app.hpp>

namespace editor::app::commands {

Task new_window(EditorApp& app);
Task new_tab(EditorApp& app);
Task open(EditorApp& app);
// Shares its name with the function in editor::app that does the work, so calls between the two
// need the full name.
Task reload_from_disk(EditorApp& app);
Task save(EditorApp& app);
Task save_as(EditorApp& app);
Task close_pane(EditorApp& app);
Task quit(EditorApp& app);
Task new_workspace(EditorApp& app);
Task rename_workspace(EditorApp& app);
Task add_folder(EditorApp& app);
Task remove_selected_folder(EditorApp& app);
Task move_folder_up(EditorApp& app);
Task move_folder_down(EditorApp& app);
Task previous_workspace(EditorApp& app);
Task next_workspace(EditorApp& app);
Task refresh(EditorApp& app);
Task compare_against(EditorApp& app);
Task next_changed_file(EditorApp& app);
Task previous_changed_file(EditorApp& app);
Task open_changed_file(EditorApp& app);
Task refresh_comparison(EditorApp& app);
Task close_comparison(EditorApp& app);
Task reveal_active_file(EditorApp& app);
// A toggle: running it again takes the pin off.
Task pin_active_file(EditorApp& app);
Task undo(EditorApp& app);
Task redo(EditorApp& app);
Task cut(EditorApp& app);
Task copy(EditorApp& app);
Task paste(EditorApp& app);
Task indent(EditorApp& app);
Task outdent(EditorApp& app);
Task complete_word(EditorApp& app);
Task renumber_basic_lines(EditorApp& app);
Task select_all(EditorApp& app);
Task select_line(EditorApp& app);
Task find(EditorApp& app);
Task find_next(EditorApp& app);
Task find_previous(EditorApp& app);
Task replace(EditorApp& app);
Task go_to_line(EditorApp& app);
Task set_mark(EditorApp& app);
Task jump_to_mark(EditorApp& app);
Task split_left_right(EditorApp& app);
Task split_top_bottom(EditorApp& app);
Task next_pane(EditorApp& app);
Task markdown_preview(EditorApp& app);
Task git_diff(EditorApp& app);
Task git_diff_staged(EditorApp& app);
Task git_diff_unstaged(EditorApp& app);
Task next_change(EditorApp& app);
Task previous_change(EditorApp& app);
Task revert_change(EditorApp& app);
Task toggle_soft_wrap(EditorApp& app);
Task toggle_fold(EditorApp& app);
Task fold_all(EditorApp& app);
Task unfold_all(EditorApp& app);
Task next_fold(EditorApp& app);
Task previous_fold(EditorApp& app);
Task zoom_in(EditorApp& app);
Task zoom_out(EditorApp& app);
Task reset_zoom(EditorApp& app);
Task settings(EditorApp& app);
Task help(EditorApp& app);
Task licences(EditorApp& app);
Task about(EditorApp& app);
// Closes the tab with all its panes, unlike close_pane.
Task close_tab(EditorApp& app);
Task next_tab(EditorApp& app);
Task previous_tab(EditorApp& app);
Task collapse_group(EditorApp& app);
Task group_with_previous(EditorApp& app);
Task group_with_next(EditorApp& app);
Task ungroup_tab(EditorApp& app);
Task rename_group(EditorApp& app);
Task rename_file(EditorApp& app);
Task tab_colour(EditorApp& app);

} // namespace editor::app::commands
