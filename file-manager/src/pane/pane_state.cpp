#include <file_manager/pane/pane_state.hpp>

#include "visible_rows.hpp"

#include <utility>

namespace file_manager {

PaneState::PaneState(Location start) : location(std::move(start)) {}

std::vector<Row> PaneState::rows() const {
    std::vector<Row> out;
    out.reserve(entries.size());
    auto push = [&](const Entry& item, std::size_t depth, bool open) {
        out.push_back(Row{&item, depth, open});
        return true;
    };
    pane_rows::walk(*this, entries, 0, push);
    return out;
}

const Entry* PaneState::entry(const EntryId& id) const {
    for (const Entry& item : entries) {
        if (item.id == id) {
            return &item;
        }
    }
    for (const auto& [folder, list] : children) {
        for (const Entry& item : list) {
            if (item.id == id) {
                return &item;
            }
        }
    }
    return nullptr;
}

std::vector<Entry> PaneState::selected_entries() const {
    std::vector<Entry> out;
    if (!selection.empty()) {
        for (const Row& row : rows()) {
            if (selection.contains(row.entry->id)) {
                out.push_back(*row.entry);
            }
        }
    }
    if (out.empty() && cursor) {
        if (const Entry* at = entry(*cursor)) {
            out.push_back(*at);
        }
    }
    return out;
}

std::optional<EntryId> PaneState::edge_row(bool last) const {
    const auto all = rows();
    if (all.empty()) {
        return std::nullopt;
    }
    return (last ? all.back() : all.front()).entry->id;
}

void PaneState::navigate_to(Location next) {
    back.push_back(std::exchange(location, std::move(next)));
    forward.clear();
    clear_contents();
}

bool PaneState::navigate_back() {
    if (back.empty()) {
        return false;
    }
    Location previous = std::move(back.back());
    back.pop_back();
    forward.push_back(std::exchange(location, std::move(previous)));
    clear_contents();
    return true;
}

bool PaneState::navigate_forward() {
    if (forward.empty()) {
        return false;
    }
    Location next = std::move(forward.back());
    forward.pop_back();
    back.push_back(std::exchange(location, std::move(next)));
    clear_contents();
    return true;
}

void PaneState::reset_to(Location next) {
    location = std::move(next);
    back.clear();
    forward.clear();
    clear_contents();
}

void PaneState::clear_contents() {
    entries.clear();
    children.clear();
    expanded.clear();
    selection.clear();
    cursor.reset();
    anchor.reset();
    hovered.reset();
    status = ListingLoading{};
}

void PaneState::replace_entries(std::vector<Entry> listing) {
    entries = std::move(listing);
    prune();
    status = ListingReady{};
}

bool PaneState::expand(const EntryId& folder) {
    const Entry* found = entry(folder);
    if (found == nullptr || found->kind != EntryKind::Folder) {
        return false;
    }
    return expanded.insert(folder).second;
}

void PaneState::collapse(const EntryId& folder) {
    std::vector<EntryId> work{folder};
    while (!work.empty()) {
        EntryId id = std::move(work.back());
        work.pop_back();
        expanded.erase(id);
        if (auto below = children.find(id); below != children.end()) {
            for (const Entry& item : below->second) {
                work.push_back(item.id);
            }
            children.erase(below);
        }
    }
    prune();
    if (!cursor) {
        select_only(folder);
    }
}

void PaneState::set_children(const EntryId& folder, std::vector<Entry> listing) {
    if (!expanded.contains(folder)) {
        return;
    }
    children.insert_or_assign(folder, std::move(listing));
    prune();
}

void PaneState::prune() {
    // Only the ids that open folders are collected: a flat listing of 100,000 entries copies none.
    std::unordered_set<EntryId> reachable;
    if (!expanded.empty() || !children.empty()) {
        std::vector<const Entry*> work;
        work.reserve(entries.size());
        for (const Entry& item : entries) {
            work.push_back(&item);
        }
        while (!work.empty()) {
            const EntryId& id = work.back()->id;
            work.pop_back();
            auto below = children.find(id);
            if ((below == children.end() && !expanded.contains(id)) || !reachable.insert(id).second) {
                continue;
            }
            if (below != children.end()) {
                for (const Entry& item : below->second) {
                    work.push_back(&item);
                }
            }
        }
    }
    std::erase_if(expanded, [&](const EntryId& id) { return !reachable.contains(id); });
    std::erase_if(children, [&](const auto& pair) { return !reachable.contains(pair.first); });

    if (!selection.empty() || cursor || anchor) {
        std::unordered_set<EntryId> kept;
        bool cursor_visible = false;
        bool anchor_visible = false;
        for (const Row& row : rows()) {
            const EntryId& id = row.entry->id;
            if (!selection.empty() && selection.contains(id)) {
                kept.insert(id);
            }
            cursor_visible = cursor_visible || (cursor && *cursor == id);
            anchor_visible = anchor_visible || (anchor && *anchor == id);
        }
        selection = std::move(kept);
        if (!cursor_visible) {
            cursor.reset();
        }
        if (!anchor_visible) {
            anchor.reset();
        }
    }
    hovered.reset();
}

} // namespace file_manager
