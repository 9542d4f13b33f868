#pragma once

// The workspace explorer inside the editor: its messages, and its listings as host reads.

#include <editor/app/editor_app.hpp>
#include <editor/modes/key_press.hpp>

#include <optional>

namespace editor::app {

Task explorer_update(EditorApp& app, ExplorerMessage message);
// Keys while the sidebar's folder tree has the keyboard; none when it does not.
std::optional<Task> files_section_key(EditorApp& app, const ui::keys::KeyPress& key);
// Answers of the explorer's listing reads.
void explorer_listed(EditorApp& app, const io::read_purpose::ListFolder& purpose, fs_agent::Listing listing);
void explorer_list_failed(EditorApp& app, const io::read_purpose::ListFolder& purpose, fs_agent::IoKind kind,
                          const std::string& message);
void explorer_list_refused(EditorApp& app, const io::read_purpose::ListFolder& purpose, std::string reason);

} // namespace editor::app
