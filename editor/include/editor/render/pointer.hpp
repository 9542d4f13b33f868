#pragma once

// What the pointer does over panes: a press places the caret on the character drawn under it (or
// the byte cursor on the byte), a drag extends the selection, and composed text lands at the caret.
// The same geometry the panes are drawn with decides every offset.

#include <editor/app/editor_app.hpp>

#include <string_view>

namespace editor::render {

void pointer_moved(app::EditorApp& editor, app::PaneId pane, app::Point position);
void pane_pressed(app::EditorApp& editor, app::PaneId pane);
void pane_released(app::EditorApp& editor);
void insert_composed(app::EditorApp& editor, std::string_view text);

} // namespace editor::render
