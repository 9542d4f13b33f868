#pragma once

// The messages of the workspace explorer's folder tree. Rows are named by their ids.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace editor::app::explorer_msg {

// The host's timer while listings are out; carries the time it fired at.
struct Tick {
    std::chrono::steady_clock::time_point now;
};
// A press on a row: the sidebar takes the keyboard, a folder toggles, a file opens as a preview.
struct Clicked {
    std::string row;
};
// A file opens as a kept tab.
struct DoubleClicked {
    std::string row;
};
// The selection one row down (step >= 0) or up.
struct Move {
    std::int64_t step = 0;
};
// The selection a page down (step >= 0) or up.
struct Page {
    std::int64_t step = 0;
};
struct Expand {};
struct Collapse {};
// Opens the selected file as a kept tab, or toggles the selected folder.
struct Activate {};
struct Refresh {};
// The stop button of a slow folder's row.
struct Stop {
    std::string row;
};
// Scrolls the tree by whole rows.
struct Wheel {
    std::int64_t rows = 0;
};
struct RevealActiveFile {};

} // namespace editor::app::explorer_msg

namespace editor::app {

using ExplorerMessage =
    std::variant<explorer_msg::Tick, explorer_msg::Clicked, explorer_msg::DoubleClicked, explorer_msg::Move,
                 explorer_msg::Page, explorer_msg::Expand, explorer_msg::Collapse, explorer_msg::Activate,
                 explorer_msg::Refresh, explorer_msg::Stop, explorer_msg::Wheel, explorer_msg::RevealActiveFile>;

} // namespace editor::app
