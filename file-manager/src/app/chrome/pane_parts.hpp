#pragma once

// The parts of a pane that pane_view.cpp stacks: the toolbar and the list.

#include <file_manager/app/chrome/pane_view.hpp>

namespace file_manager::chrome::pane_parts {

using Element = gui::Element<PaneMessage>;

// `room` is the width the toolbar may take before it wraps onto a further line.
Element toolbar(const PaneViewInput& input, float room);
Element list(const PaneViewInput& input, float list_width);

} // namespace file_manager::chrome::pane_parts
