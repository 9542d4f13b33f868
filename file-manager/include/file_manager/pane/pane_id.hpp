#pragma once

#include <cstdint>

namespace file_manager {

// One of the two browser panes.
enum class PaneId : std::uint8_t { Left = 0, Right = 1 };

constexpr PaneId other_pane(PaneId pane) {
    return pane == PaneId::Left ? PaneId::Right : PaneId::Left;
}

} // namespace file_manager
