/*
 * Shifts a panel left or up to fit the window, pinning oversized ones at zero.
 */
#include <ui/context_menu.hpp>

namespace ui::context_menu {

Point placement(Point anchor, Size panel, Size window) {
    return {std::max(0.0, std::min(anchor.x, window.width - panel.width)),
            std::max(0.0, std::min(anchor.y, window.height - panel.height))};
}

} // namespace ui::context_menu
