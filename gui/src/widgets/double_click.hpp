#pragma once

#include <chrono>

namespace gui {

// How close two presses must follow each other to count as a double click, for every widget alike.
inline constexpr auto double_click_interval = std::chrono::milliseconds(400);

} // namespace gui
