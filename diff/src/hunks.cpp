/*
 * Groups the changes of a diff into hunks, each a contiguous stretch of edits with up to `context`
 * equal lines on either side. It relies on neighbouring Equal changes having been joined, so that
 * one Equal change is the whole gap between two edits. A diff without edits gives no hunks.
 */
#include <diff/diff.hpp>

#include <algorithm>

namespace diff {

std::vector<Hunk> Diff::hunks(std::size_t context) const {
    std::vector<Hunk> out;
    const std::size_t count = changes.size();
    // Where the nearest non-Equal change at or after each index is, so "does a change follow" is O(1).
    std::vector<std::size_t> next_change(count + 1, count);
    for (std::size_t i = count; i-- > 0;) {
        next_change[i] = changes[i].kind != DiffOp::Equal ? i : next_change[i + 1];
    }
    std::size_t index = 0;
    while (index < count) {
        std::size_t first = next_change[index];
        if (first == count) {
            break;
        }
        Hunk hunk;
        if (first > 0) {
            const Change& before = changes[first - 1];
            // An Equal run has one length on both sides, so a_len serves for b as well.
            std::size_t t = std::min(context, before.a_len);
            if (t > 0) {
                hunk.changes.push_back(
                    {before.a_start + before.a_len - t, t, before.b_start + before.a_len - t, t, DiffOp::Equal});
            }
        }
        std::size_t last_taken = first;
        std::size_t i = first;
        for (; i < count; ++i) {
            const Change& change = changes[i];
            if (change.kind != DiffOp::Equal) {
                hunk.changes.push_back(change);
                last_taken = i;
                continue;
            }
            // With a context of 3, a gap of 6 equal lines is kept whole, while 7 ends the hunk and
            // leaves one line out between the two.
            if (next_change[i] == count || change.a_len > 2 * context) {
                break;
            }
            hunk.changes.push_back(change);
        }
        if (i < count) {
            const Change& after = changes[i];
            std::size_t t = std::min(context, after.a_len);
            if (t > 0) {
                hunk.changes.push_back({after.a_start, t, after.b_start, t, DiffOp::Equal});
            }
        }
        const Change& head = hunk.changes.front();
        const Change& tail = hunk.changes.back();
        hunk.a_start = head.a_start;
        hunk.b_start = head.b_start;
        hunk.a_len = tail.a_start + tail.a_len - hunk.a_start;
        hunk.b_len = tail.b_start + tail.b_len - hunk.b_start;
        out.push_back(std::move(hunk));
        // Skips the Equal run that ended the hunk; its tail can still open the next one through
        // changes[first - 1].
        index = last_taken + 2;
    }
    return out;
}

} // namespace diff
