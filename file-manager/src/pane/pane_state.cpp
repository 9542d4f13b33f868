#include <file_manager/pane/pane_state.hpp>

#include <utility>

namespace file_manager {

PaneState::PaneState(Location start) : location(std::move(start)) {}

namespace {

void push_rows(const PaneState& pane, const std::vector<Entry>& list, std::size_t depth, std::vector<Row>& out) {
    for (const Entry& item : list) {
        if (item.hidden && !pane.show_hidden) {
            continue;
        }
        const bool open = pane.expanded.contains(item.id);
        out.push_back(Row{&item, depth, open});
        if (!open) {
            continue;
        }
        if (auto below = pane.children.find(item.id); below != pane.children.end()) {
            push_rows(pane, below->second, depth + 1, out);
        }
    }
}

} // namespace

std::vector<Row> PaneState::rows() const {
    std::vector<Row> out;
    out.reserve(entries.size());
    push_rows(*this, entries, 0, out);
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
    std::unordered_set<EntryId> reachable;
    std::vector<const EntryId*> work;
    work.reserve(entries.size());
    for (const Entry& item : entries) {
        work.push_back(&item.id);
    }
    while (!work.empty()) {
        const EntryId* id = work.back();
        work.pop_back();
        if (!reachable.insert(*id).second) {
            continue;
        }
        if (auto below = children.find(*id); below != children.end()) {
            for (const Entry& item : below->second) {
                work.push_back(&item.id);
            }
        }
    }
    std::erase_if(expanded, [&](const EntryId& id) { return !reachable.contains(id); });
    std::erase_if(children, [&](const auto& pair) { return !reachable.contains(pair.first); });

    std::unordered_set<EntryId> visible;
    for (const Row& row : rows()) {
        visible.insert(row.entry->id);
    }
    std::erase_if(selection, [&](const EntryId& id) { return !visible.contains(id); });
    if (cursor && !visible.contains(*cursor)) {
        cursor.reset();
    }
    if (anchor && !visible.contains(*anchor)) {
        anchor.reset();
    }
    hovered.reset();
}

} // namespace file_manager
