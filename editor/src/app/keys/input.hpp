#pragma once

// The routes of keys, pointer and window events, and the commands they end in.

#include <editor/app/editor_app.hpp>
#include <editor/modes/key_press.hpp>
#include <editor/modes/standard.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace editor::app {

Task key_event(EditorApp& app, const gui::keyboard::Event& event);
Task key_pressed(EditorApp& app, const gui::keyboard::KeyPressed& pressed);
Task mouse_event(EditorApp& app, const gui::mouse::Event& event);
Task window_event(EditorApp& app, const gui::window::Event& event);
void pane_mouse_moved(EditorApp& app, PaneId pane, Point position);

// The key maps of the owners of the editor's keys (editor/app/keys/key_owner.hpp), each taking the key whole.
Task rename_key(EditorApp& app, const ui::keys::KeyPress& key);
Task color_menu_key(EditorApp& app, const ui::keys::KeyPress& key);
Task disk_question_key(EditorApp& app, const ui::keys::KeyPress& key);
Task prompt_key(EditorApp& app, const ui::keys::KeyPress& key);
Task settings_key(EditorApp& app, const ui::keys::KeyPress& key);
Task legal_page_key(EditorApp& app, const ui::keys::KeyPress& key);
Task help_key(EditorApp& app, const ui::keys::KeyPress& key);
void standard_prompt_key(EditorApp& app, const ui::keys::KeyPress& key);
Task sidebar_section_key(EditorApp& app, const ui::keys::KeyPress& key);
Task markdown_pane_key(EditorApp& app, const ui::keys::KeyPress& key);
// The workspace's own keys in front of the sidebar or the panes (F10, F6; before a pane also F2, a lone
// modifier and the close chord); none when the key is not one of them.
enum class WorkspaceKeys : std::uint8_t { Sidebar, Pane };
std::optional<Task> workspace_key(EditorApp& app, const ui::keys::KeyPress& key, WorkspaceKeys where);
// A key that reached the focused document.
Task pane_key(EditorApp& app, const ui::keys::KeyPress& key);
// The vim key map without Command or Control, by the pane's mode.
// A `:` command's work (a save, a close) comes back as the task.
Task vim_key(EditorApp& app, const ui::keys::KeyPress& key, modes::VimPrefix pending);
Task run_vim_command(EditorApp& app, const std::string& command);

// Go to definition of the identifier at an offset of the focused text (or just before it, on a space).
std::optional<std::string> identifier_at(const text::TextBuffer& buffer, text::CharOffset offset);
void request_definition(EditorApp& app, text::CharOffset offset);
// The command key held with a click: Ctrl+Shift here, as every command chord.
bool is_definition_click(const gui::Modifiers& held);

// The menus' reload, Markdown preview and tab-group entries.
bool can_reload_from_disk(const EditorApp& app);
Task reload_from_disk(EditorApp& app);
Task toggle_markdown_preview(EditorApp& app);
Task toggle_active_group(EditorApp& app);
Task ungroup_active_tab(EditorApp& app);
Task rename_active_group(EditorApp& app);

// The find and replace row: its messages, opening it with the typing in its query, and a key while it is open.
Task find_row_update(EditorApp& app, FindMessage message);
Task open_find_row(EditorApp& app, bool show_replace);
Task find_row_key(EditorApp& app, const ui::keys::KeyPress& key);

// Closes the menu bar and runs the command's function from the menu table.
Task run_menu_command(EditorApp& app, Command command);
// Whether the focused tab shows a text document, and one that may be changed.
bool focused_text(const EditorApp& app);
bool focused_writable(const EditorApp& app);
// Saves the focused document; the byte view says it is read-only instead.
Task save_focused(EditorApp& app, io::AfterSave then);
// Keys while a host page is active or the focused document is locked: handled completely here.
Task host_or_locked_key(EditorApp& app, const ui::keys::KeyPress& key);
enum class AppAction : std::uint8_t {
    ClosePane = 0,
    SaveAs = 1,
    Split = 2,
    FocusPane = 3,
    ToggleGitDiff = 4,
    OpenFindBar = 7,
    FindStep = 8
};
Task run_app_action(EditorApp& app, AppAction action, bool flag);
Task paste_text(EditorApp& app, std::optional<std::string> text);
void split_focused_pane(EditorApp& app, bool side_by_side);
void focus_next_pane(EditorApp& app, bool forward);
// Scrolls the focused pane by pixels; a positive distance moves the view towards the start.
void scroll_active_pane_by_pixels(EditorApp& app, float distance);
// One frame of the wheel's glide.
Task wheel_glide(EditorApp& app, std::chrono::steady_clock::time_point now);
// The workspace's bookmarks.
void select_bookmark(EditorApp& app, std::size_t index);
Task activate_bookmark(EditorApp& app);
void toggle_pin_active_file(EditorApp& app);
void remove_bookmark(EditorApp& app, std::uint64_t id);
void move_bookmark(EditorApp& app, std::uint64_t id, std::int64_t step);
// Keys while the sidebar's bookmarks have the keyboard; none when they do not.
std::optional<Task> bookmark_section_key(EditorApp& app, const ui::keys::KeyPress& key);
// A press on a fold glyph: opens or closes the fold headed at the line of that pane.
Task toggle_fold_at(EditorApp& app, std::size_t line, PaneId pane);

} // namespace editor::app
