#pragma once

#include <ui/panel/pane_node.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ui::panel {

// One tab of a tab strip: its own split-pane tree and the fields its saved record carries.
template <typename Pane> struct Tab {
    PaneNode<Pane> panes;
    std::string title;
    bool renamed = false;
    std::optional<std::uint64_t> color_slot;
};

} // namespace ui::panel
