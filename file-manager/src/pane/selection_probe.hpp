#pragma once

// Whether a row's id is selected, asked once for every row of a listing. The usual selection is the
// cursor's one entry: a few ids are compared directly, since hashing each of 100,000 ids would cost
// more than the rest of the walk.

#include <file_manager/pane/pane_state.hpp>

#include <algorithm>
#include <vector>

namespace file_manager::pane_rows {

class SelectionProbe {
  public:
    explicit SelectionProbe(const std::unordered_set<EntryId>& selection) : selection_(selection) {
        if (selection.size() <= few) {
            for (const EntryId& id : selection) {
                few_.push_back(&id);
            }
        }
    }

    bool contains(const EntryId& id) const {
        if (selection_.size() > few) {
            return selection_.contains(id);
        }
        return std::any_of(few_.begin(), few_.end(), [&](const EntryId* chosen) { return *chosen == id; });
    }

  private:
    static constexpr std::size_t few = 8;
    const std::unordered_set<EntryId>& selection_;
    std::vector<const EntryId*> few_;
};

} // namespace file_manager::pane_rows
