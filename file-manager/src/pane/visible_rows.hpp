#pragma once

// The walk that decides a pane's visible rows: entries in order, hidden ones only when shown, and the
// listing of each open folder right below it.

#include <file_manager/pane/pane_state.hpp>

namespace file_manager::pane_rows {

// Calls `visit(entry, depth, open)` for each visible row in order until it returns false; false then.
template <typename Visit>
bool walk(const PaneState& pane, const std::vector<Entry>& list, std::size_t depth, Visit& visit) {
    for (const Entry& item : list) {
        if (item.hidden && !pane.show_hidden) {
            continue;
        }
        // Hashing every id of a long flat listing would cost more than the rest of the walk.
        const bool open = !pane.expanded.empty() && pane.expanded.contains(item.id);
        if (!visit(item, depth, open)) {
            return false;
        }
        if (!open) {
            continue;
        }
        if (auto below = pane.children.find(item.id); below != pane.children.end()) {
            if (!walk(pane, below->second, depth + 1, visit)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace file_manager::pane_rows
