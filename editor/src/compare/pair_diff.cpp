/*
 * Keeps the last few line diffs, so asking again about an unchanged pair of texts costs a lookup
 * instead of a diff. A pair matches while both ropes are still the same trees as the stored ones.
 * Entries run from least to most recently used.
 */
#include <editor/compare/line_diff.hpp>
#include <editor/compare/pair_diff.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>

namespace editor::compare {
namespace {

// A few pairs open at once; every visible diff pane asks on each frame.
constexpr std::size_t memo_entries = 8;

} // namespace

std::shared_ptr<const PairDiff> DiffMemo::get(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.old_text.same_tree(old_text.text()) && entry.new_text.same_tree(new_text.text());
    });
    if (found != entries_.end()) {
        // Moves the hit to the back, which leaves the front entry as the one to drop.
        std::rotate(found, found + 1, entries_.end());
        return entries_.back().diff;
    }
    auto made = std::make_shared<PairDiff>();
    made->diff = line_diff(old_text, new_text);
    made->hunks = made->diff.hunks(0);
    if (entries_.size() >= memo_entries)
        entries_.erase(entries_.begin());
    entries_.push_back(Entry{old_text.text(), new_text.text(), made});
    return made;
}

} // namespace editor::compare
