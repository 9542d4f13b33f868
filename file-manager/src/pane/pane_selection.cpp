// The cursor and selection operations of a pane: all of them work on the visible rows.

#include <file_manager/pane/pane_state.hpp>

#include "visible_rows.hpp"

#include <algorithm>

namespace file_manager {

std::optional<std::size_t> PaneState::row_index(const std::vector<Row>& all, const EntryId& id) const {
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].entry->id == id) {
            return i;
        }
    }
    return std::nullopt;
}

namespace {

// Whether `id` is a visible row, without building the rows.
bool is_row(const PaneState& pane, const EntryId& id) {
    // The visitor returns false at the match, which makes the walk stop and return false too, so
    // the negated result means the id was met.
    auto differs = [&](const Entry& item, std::size_t, bool) { return item.id != id; };
    return !pane_rows::walk(pane, pane.entries, 0, differs);
}

} // namespace

// An id that is hidden or lies under a closed folder is ignored, and the old selection stays.
void PaneState::select_only(EntryId id) {
    if (is_row(*this, id)) {
        select_row(std::move(id));
    }
}

// Does no visibility check itself, so callers pass an id they have just checked or taken from the
// walk. Moving the anchor along with the cursor makes the next range start at this row.
void PaneState::select_row(EntryId id) {
    selection.clear();
    selection.insert(id);
    cursor = id;
    anchor = std::move(id);
}

void PaneState::toggle_select(EntryId id) {
    if (!is_row(*this, id)) {
        return;
    }
    // erase returns 0 when the id was not selected, so a single call both removes it and tells
    // which way the toggle goes.
    if (selection.erase(id) == 0) {
        selection.insert(id);
        cursor = id;
        anchor = std::move(id);
        return;
    }
    // The cursor's row was just deselected, so the cursor moves to some id that is still selected.
    // The set has no order, so this need not be the nearest row.
    if (cursor == id) {
        cursor = selection.empty() ? std::nullopt : std::optional<EntryId>(*selection.begin());
    }
    if (anchor == id) {
        anchor = cursor;
    }
}

void PaneState::select_range_to(EntryId id) {
    const auto all = rows();
    const auto target = row_index(all, id);
    if (!target) {
        return;
    }
    // A range starts at the anchor, else at the cursor, else at the target itself. If the starting
    // id is not among the rows, the range shrinks to the target alone.
    const EntryId& base = anchor ? *anchor : cursor ? *cursor : id;
    const std::size_t from = row_index(all, base).value_or(*target);
    // The target may lie above the start: from row 5 to row 2 gives low 2 and high 5, and both
    // ends are selected.
    const auto [low, high] = std::minmax(from, *target);
    selection.clear();
    for (std::size_t i = low; i <= high; ++i) {
        selection.insert(all[i].entry->id);
    }
    // The anchor stays put so that a range can shrink again: with the anchor at row 2, extending
    // to row 5 and then to row 3 leaves rows 2 to 3.
    cursor = std::move(id);
}

void PaneState::select_all() {
    const auto all = rows();
    if (all.empty()) {
        return;
    }
    selection.clear();
    for (const Row& row : all) {
        selection.insert(row.entry->id);
    }
    if (!cursor) {
        cursor = all.front().entry->id;
        anchor = cursor;
    }
}

// One walk finds the row before or after the cursor; without a cursor among the rows a step down lands
// on the first row and a step up on the last.
std::optional<EntryId> PaneState::step_target(int delta) const {
    const Entry* previous = nullptr;
    const Entry* first = nullptr;
    const Entry* at_cursor = nullptr;
    const Entry* target = nullptr;
    auto visit = [&](const Entry& item, std::size_t, bool) {
        if (first == nullptr) {
            first = &item;
        }
        // The cursor's row was the one before this, so this is the row a step down lands on.
        if (at_cursor != nullptr) {
            target = &item;
            return false;
        }
        if (cursor && item.id == *cursor) {
            // A step up needs only the row already passed; on the first row there is none, and the
            // cursor stays where it is.
            if (delta < 0) {
                target = previous != nullptr ? previous : &item;
                return false;
            }
            at_cursor = &item;
        } else if (!cursor && delta > 0) {
            target = &item;
            return false;
        }
        previous = &item;
        return true;
    };
    pane_rows::walk(*this, entries, 0, visit);
    if (target == nullptr) {
        // Reached when the walk ran to its end: a step down from the last row stays there, and a
        // cursor that is not among the rows counts as none.
        target = at_cursor != nullptr ? at_cursor : delta < 0 ? previous : first;
    }
    return target != nullptr ? std::optional<EntryId>(target->id) : std::nullopt;
}

void PaneState::move_cursor(int delta) {
    auto target = step_target(delta);
    // No target means that the pane has no visible rows at all.
    if (!target) {
        cursor.reset();
        selection.clear();
        return;
    }
    select_row(std::move(*target));
}

void PaneState::select_range_direction(int delta) {
    if (auto target = step_target(delta)) {
        select_range_to(std::move(*target));
    }
}

void PaneState::move_cursor_to_edge(bool last) {
    if (auto edge = edge_row(last)) {
        select_row(std::move(*edge));
    }
}

void PaneState::select_range_to_edge(bool last) {
    if (auto edge = edge_row(last)) {
        select_range_to(std::move(*edge));
    }
}

} // namespace file_manager
