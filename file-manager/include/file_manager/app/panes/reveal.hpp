#pragma once

// Keeping a pane's list positioned: back to the top after it moved, and just far enough to show the
// cursor row after the keyboard moved the cursor. The rows are measured in the laid-out view.

#include <file_manager/pane/pane_id.hpp>

#include <gui/task.hpp>

#include <optional>
#include <string>

namespace file_manager::app::reveal {

std::string scroll_id(PaneId pane);
std::string cursor_row_id(PaneId pane);
std::string top_band_id(PaneId pane);

gui::Action top(PaneId pane);
gui::Action cursor(PaneId pane);

// What the measuring found, in window coordinates.
struct Measured {
    std::optional<float> band_bottom;
    bool scroll_found = false;
    float viewport_top = 0.0f;
    float viewport_height = 0.0f;
    float content_height = 0.0f;
    float offset = 0.0f;
    bool row_found = false;
    float row_top = 0.0f;
    float row_height = 0.0f;
};

// The vertical offset that shows the cursor row, or none when it is shown already.
std::optional<float> cursor_offset(const Measured& measured);

} // namespace file_manager::app::reveal
