/*
 * Holds what a pane shows and where it has been: the listing, the open folders with their
 * children, the selection and the navigation history. Row queries go through pane_rows::walk, so
 * they agree on order and visibility; only a window of a flat listing is computed directly, from
 * the sorted indexes of hidden entries. Navigation swaps locations between the two history stacks
 * and empties the contents, leaving the status at loading until replace_entries supplies a
 * listing. Changes to the listing or the open folders end in prune, which drops state that refers
 * to entries no longer there.
 */
#include <file_manager/pane/pane_state.hpp>

#include "selection_probe.hpp"
#include "visible_rows.hpp"

#include <algorithm>
#include <utility>

namespace file_manager {

PaneState::PaneState(Location start) : location(std::move(start)) {}

// The rows point into entries and children, so they must not be used after either has changed. The
// reservation covers a flat listing; open folders may make the vector grow.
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

// Returns the rows from `from` up to but not including `to`, while count and top_level always
// cover the whole pane.
RowWindow PaneState::row_window(std::size_t from, std::size_t to) const {
    RowWindow window;
    if (expanded.empty()) {
        // A flat listing's rows are its shown entries: only the rows asked for are looked at.
        window.count = entries.size() - (show_hidden ? 0 : hidden_entries_.size());
        window.top_level = window.count;
        // With hidden entries shown there is nothing to skip, so the iterator starts at the end
        // and both skipping loops do nothing.
        auto hidden = show_hidden ? hidden_entries_.end() : hidden_entries_.begin();
        std::size_t at = from;
        // Turns a row number into an index in entries by stepping over each hidden index at or
        // before it. With entries 0 and 2 hidden, row 1 starts at 1, moves to 2 for the first and
        // to 3 for the second, so it is entry 3. This relies on hidden_entries_ being in ascending
        // order.
        for (; hidden != hidden_entries_.end() && *hidden <= at; ++hidden) {
            ++at;
        }
        for (std::size_t row = from; row < std::min(to, window.count); ++row) {
            window.rows.push_back(Row{&entries[at], 0, false});
            // Moves to the next entry and past any run of hidden ones directly after it, so `at`
            // is again a shown entry or the end.
            for (++at; hidden != hidden_entries_.end() && *hidden == at; ++hidden) {
                ++at;
            }
        }
        return window;
    }
    // With folders open, a row's position depends on everything above it, so the whole tree is
    // walked and counted even for a small window.
    auto count = [&](const Entry& item, std::size_t depth, bool open) {
        if (window.count >= from && window.count < to) {
            window.rows.push_back(Row{&item, depth, open});
        }
        ++window.count;
        window.top_level += depth == 0 ? 1 : 0;
        return true;
    };
    pane_rows::walk(*this, entries, 0, count);
    return window;
}

std::optional<RowAt> PaneState::find_row(const EntryId& id) const {
    std::optional<RowAt> found;
    std::size_t index = 0;
    auto look = [&](const Entry& item, std::size_t depth, bool open) {
        if (item.id == id) {
            found = RowAt{index, Row{&item, depth, open}};
            return false;
        }
        ++index;
        return true;
    };
    pane_rows::walk(*this, entries, 0, look);
    return found;
}

// Looks through every stored entry, hidden ones included, not just the visible rows. The pointer
// is good only until entries or children change.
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
        const pane_rows::SelectionProbe probe(selection);
        auto take = [&](const Entry& item, std::size_t, bool) {
            if (probe.contains(item.id)) {
                out.push_back(item);
            }
            // Stops as soon as as many entries were found as there are selected ids, so a
            // selection near the top does not cost a full walk. The result is in row order, not in
            // the set's order.
            return out.size() < selection.size();
        };
        pane_rows::walk(*this, entries, 0, take);
    }
    // With nothing selected among the visible rows, the entry under the cursor stands in for the
    // selection.
    if (out.empty() && cursor) {
        if (const Entry* at = entry(*cursor)) {
            out.push_back(*at);
        }
    }
    return out;
}

std::optional<EntryId> PaneState::edge_row(bool last) const {
    const Entry* edge = nullptr;
    auto visit = [&](const Entry& item, std::size_t, bool) {
        edge = &item;
        // Returning false stops at the first row; returning true lets each row overwrite the one
        // before, so the last remains.
        return last;
    };
    pane_rows::walk(*this, entries, 0, visit);
    return edge != nullptr ? std::optional<EntryId>(edge->id) : std::nullopt;
}

void PaneState::navigate_to(Location next) {
    // The location being left goes onto the back stack. From A to B to C, back holds A and B; one
    // step back shows B, with A in back and C in forward.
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
    // These are indexes into entries, so they must be emptied together with it.
    hidden_entries_.clear();
    children.clear();
    expanded.clear();
    selection.clear();
    cursor.reset();
    anchor.reset();
    hovered.reset();
    status = ListingLoading{};
}

// Open folders and the selection are matched by id, so a refresh of the same location keeps those
// that are still listed.
void PaneState::replace_entries(std::vector<Entry> listing) {
    entries = std::move(listing);
    hidden_entries_.clear();
    // Ascending order comes from this loop, and row_window depends on it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].hidden) {
            hidden_entries_.push_back(i);
        }
    }
    prune();
    status = ListingReady{};
}

bool PaneState::expand(const EntryId& folder) {
    const Entry* found = entry(folder);
    if (found == nullptr || found->kind != EntryKind::Folder) {
        return false;
    }
    // The result is true only when the folder was closed before; an open one gives false, just
    // like an unknown id or an entry that is no folder.
    return expanded.insert(folder).second;
}

void PaneState::collapse(const EntryId& folder) {
    // Works through a list instead of recursing, and closes every folder below as well, so
    // reopening this one does not bring back old nested listings.
    std::vector<EntryId> work{folder};
    while (!work.empty()) {
        EntryId id = std::move(work.back());
        work.pop_back();
        expanded.erase(id);
        if (auto below = children.find(id); below != children.end()) {
            // The child ids are copied out before the listing that holds them is erased.
            for (const Entry& item : below->second) {
                work.push_back(item.id);
            }
            children.erase(below);
        }
    }
    prune();
    // When the cursor was on a row that has just vanished, prune has reset it, and the collapsed
    // folder takes it over.
    if (!cursor) {
        select_only(folder);
    }
}

void PaneState::set_children(const EntryId& folder, std::vector<Entry> listing) {
    // A listing can arrive after its folder was closed; storing it would leave children that
    // belong to no open folder.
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
            // Entries that are neither open nor have a stored listing are skipped. The failed
            // insert on a repeated id also keeps a folder from being followed twice, which would
            // loop forever if listings ever formed a cycle.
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

    // Folders above stay open even when hidden, but selection, cursor and anchor survive only on
    // visible rows, so this part uses the walk.
    if (!selection.empty() || cursor || anchor) {
        std::unordered_set<EntryId> kept;
        bool cursor_visible = false;
        bool anchor_visible = false;
        const pane_rows::SelectionProbe probe(selection);
        auto keep = [&](const Entry& item, std::size_t, bool) {
            const EntryId& id = item.id;
            if (!selection.empty() && probe.contains(id)) {
                kept.insert(id);
            }
            cursor_visible = cursor_visible || (cursor && *cursor == id);
            anchor_visible = anchor_visible || (anchor && *anchor == id);
            return true;
        };
        pane_rows::walk(*this, entries, 0, keep);
        // The probe refers to the old set, so the set is replaced only after the walk is over.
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
