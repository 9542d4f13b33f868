#pragma once

// A selection drag held at or past a text pane's top or bottom edge scrolls the pane a step on every frame
// and extends the selection over what comes into view.

#include <editor/app/editor_app.hpp>

namespace editor::app {

// Pixels for the next step: negative above the pane's text, positive below it, 0 otherwise.
float drag_autoscroll_step(const EditorApp& app);
// Whether the host should keep its frame timer running for the drag.
bool drag_autoscroll_pending(const EditorApp& app);
void drag_autoscroll(EditorApp& app);

} // namespace editor::app
