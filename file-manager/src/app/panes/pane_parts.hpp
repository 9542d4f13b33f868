#pragma once

// The parts of a pane that pane_view.cpp stacks: the toolbar and the list.

#include <file_manager/app/panes/pane_view.hpp>

namespace file_manager::chrome::pane_parts {

using Element = gui::Element<PaneMessage>;

// What one frame of a pane works from, found once: a folder of 100,000 entries is walked as few times
// as possible (its entries are large, so every walk costs memory traffic).
struct ListPlan {
    std::vector<Row> rows; // rows [start, end), around the part in view
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t count = 0;             // all rows
    std::optional<std::size_t> cursor; // the cursor's row
    std::optional<Row> cursor_row;     // the cursor's row when it is outside [start, end)
    bool cursor_names_entry = false;   // the cursor names an entry of the pane, shown or not
    std::size_t listed = 0;            // rows of the listing itself (not children opened in place)
};
ListPlan plan_list(const PaneViewInput& input);

// `room` is the width the toolbar may take before it wraps onto a further line.
Element toolbar(const PaneViewInput& input, const ListPlan& plan, float room);
// How many lines the toolbar takes in `room`, and how high one line is.
std::size_t toolbar_lines(float scale, float room);
float toolbar_line_height(float scale);
Element list(const PaneViewInput& input, const ListPlan& plan, float list_width);

} // namespace file_manager::chrome::pane_parts
