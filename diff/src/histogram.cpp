/*
 * Diffs two id sequences by splitting ranges: equal ends are trimmed off, then the best common run
 * found in the middle becomes an anchor and the parts on either side are searched in turn. Pending
 * ranges and finished changes wait on one explicit stack, so changes come out in text order
 * without recursion. A traced search also records each range with its changes and work, and a
 * later search can copy such a record instead of splitting the range again. One work counter
 * bounds the anchor searches across the whole run.
 */
#include "histogram_core.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

namespace diff::detail {
namespace {

// Lines occurring more often than this in the A range never start an anchor.
constexpr std::uint32_t max_occurrences = 64;
// Ends a chain and marks an id without one; positions in A are stored in 32 bits and must stay
// below it.
constexpr std::uint32_t no_position = std::numeric_limits<std::uint32_t>::max();

struct RangeTask {
    std::size_t a_start, a_len, b_start, b_len;
};
// Marks where the changes of a traced range end: the range's place in the trace and the work done before it.
struct Close {
    std::size_t index, work_before;
};
using Task = std::variant<RangeTask, Change, Close>;

// A run equal on both sides; `weight` is how often its most frequent element occurs in the A
// range, so lower means rarer.
struct Anchor {
    std::size_t a_start = 0, b_start = 0, len = 0;
    std::uint32_t weight = 0;
    bool found = false;
};

// The work the anchor searches may do before the remaining ranges are given up as plain replacements.
// Ordinary texts use a small fraction of it; it only stops inputs built to make every split uneven.
std::size_t work_budget(std::size_t n, std::size_t m) {
    // Two texts of 1,000 lines each get 256,000 + 4,194,304 = 4,450,304 units.
    return 128 * (n + m) + (std::size_t{1} << 22);
}

// Holds the state of a single run; the work and reuse counters are never reset. Every id must be
// below `classes`, which sizes the per-id tables. An exhausted earlier search is not reused, since
// some of its answers came from the budget running out rather than from the lines.
class HistogramSearch {
  public:
    HistogramSearch(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::uint32_t classes,
                    DiffTrace* trace = nullptr, const Reuse* reuse = nullptr)
        : a_(a), b_(b), head_(classes, no_position), count_(classes, 0), next_(a.size(), no_position),
          budget_(work_budget(a.size(), b.size())), trace_(trace),
          reuse_(reuse && !reuse->before.exhausted ? reuse : nullptr) {}

    std::vector<Change> run() {
        std::vector<Change> out;
        std::vector<Task> stack;
        stack.push_back(RangeTask{0, a_.size(), 0, b_.size()});
        while (!stack.empty()) {
            Task task = stack.back();
            stack.pop_back();
            if (auto* change = std::get_if<Change>(&task)) {
                out.push_back(*change);
                continue;
            }
            if (auto* close = std::get_if<Close>(&task)) {
                DiffTrace::Range& range = trace_->ranges[close->index];
                range.last = out.size();
                range.inner_end = trace_->ranges.size();
                range.work = work_ - close->work_before;
                continue;
            }
            const RangeTask& range = std::get<RangeTask>(task);
            if (reuse_ && take_earlier(range, out))
                continue;
            if (trace_) {
                // Lies beneath whatever step() pushes, so it is popped only when every range split
                // inside this one is done.
                stack.push_back(Close{trace_->ranges.size(), work_});
                trace_->ranges.push_back({range.a_start, range.a_len, range.b_start, range.b_len, out.size()});
            }
            step(range, stack, out);
        }
        if (trace_) {
            // Saved before joining, because `first` and `last` in the trace index the unjoined
            // list.
            trace_->raw = out;
            trace_->exhausted = exhausted_;
        }
        merge_neighbours(out);
        return out;
    }

    std::size_t reused_a() const { return reused_a_; }
    std::size_t reused_b() const { return reused_b_; }

  private:
    // Settles a range at once or splits it, pushing the pieces last to first so that the leftmost
    // is popped next.
    void step(const RangeTask& r, std::vector<Task>& stack, std::vector<Change>& out) {
        if (r.a_len == 0) {
            if (r.b_len != 0) {
                out.push_back({r.a_start, 0, r.b_start, r.b_len, DiffOp::Insert});
            }
            return;
        }
        if (r.b_len == 0) {
            out.push_back({r.a_start, r.a_len, r.b_start, 0, DiffOp::Delete});
            return;
        }
        std::size_t limit = std::min(r.a_len, r.b_len);
        std::size_t p = 0;
        while (p < limit && a_[r.a_start + p] == b_[r.b_start + p]) {
            ++p;
        }
        std::size_t s = 0;
        // The suffix may only use what the prefix left: for x x against x x x, p is 2 and rest is
        // 0, so no line is matched twice.
        std::size_t rest = std::min(r.a_len - p, r.b_len - p);
        while (s < rest && a_[r.a_start + r.a_len - 1 - s] == b_[r.b_start + r.b_len - 1 - s]) {
            ++s;
        }
        if (p > 0 || s > 0) {
            if (s > 0) {
                stack.push_back(Change{r.a_start + r.a_len - s, s, r.b_start + r.b_len - s, s, DiffOp::Equal});
            }
            stack.push_back(RangeTask{r.a_start + p, r.a_len - p - s, r.b_start + p, r.b_len - p - s});
            if (p > 0) {
                stack.push_back(Change{r.a_start, p, r.b_start, p, DiffOp::Equal});
            }
            return;
        }
        // The budget is tested before a search, not during it, so one search can run past it.
        // After that, ranges are still trimmed at equal ends, but what remains is replaced whole.
        exhausted_ = exhausted_ || work_ >= budget_;
        Anchor best = work_ < budget_ ? find_anchor(r) : Anchor{};
        if (!best.found) {
            out.push_back({r.a_start, r.a_len, r.b_start, 0, DiffOp::Delete});
            out.push_back({r.a_start + r.a_len, 0, r.b_start, r.b_len, DiffOp::Insert});
            return;
        }
        std::size_t a_end = r.a_start + r.a_len;
        std::size_t b_end = r.b_start + r.b_len;
        stack.push_back(RangeTask{best.a_start + best.len, a_end - best.a_start - best.len, best.b_start + best.len,
                                  b_end - best.b_start - best.len});
        stack.push_back(Change{best.a_start, best.len, best.b_start, best.len, DiffOp::Equal});
        stack.push_back(RangeTask{r.a_start, best.a_start - r.a_start, r.b_start, best.b_start - r.b_start});
    }

    // Where lines [start, start + len) of the searched text were before `edit`; none when the edit touched them.
    static std::optional<std::size_t> earlier_start(std::size_t start, std::size_t len,
                                                    const std::optional<LineEdit>& edit) {
        if (!edit || start + len <= edit->start)
            return start;
        if (start >= edit->start + edit->new_len)
            return start - edit->new_len + edit->old_len;
        return std::nullopt;
    }

    // A range holding the very lines of one the earlier search split gives what that one gave, moved to
    // where its lines are now. Its work counts as done here, so the search runs out of work exactly where a
    // whole search would; a range that would cross that point is searched again.
    bool take_earlier(const RangeTask& r, std::vector<Change>& out) {
        const auto a_start = earlier_start(r.a_start, r.a_len, reuse_->a_edit);
        const auto b_start = earlier_start(r.b_start, r.b_len, reuse_->b_edit);
        if (!a_start || !b_start)
            return false;
        const auto found = reuse_->ranges.find(Reuse::Key{*a_start, r.a_len, *b_start, r.b_len});
        if (found == reuse_->ranges.end())
            return false;
        const DiffTrace& before = reuse_->before;
        const DiffTrace::Range& earlier = before.ranges[found->second];
        // Reaching the budget exactly is fine: each anchor search inside costs at least one unit,
        // so the last one began below it.
        if (work_ + earlier.work > budget_)
            return false;
        const std::size_t a_shift = r.a_start - *a_start; // unsigned: wraps for ranges that moved up
        const std::size_t b_shift = r.b_start - *b_start;
        const std::size_t out_base = out.size();
        for (std::size_t j = earlier.first; j < earlier.last; ++j) {
            Change c = before.raw[j];
            c.a_start += a_shift;
            c.b_start += b_shift;
            out.push_back(c);
        }
        if (trace_) {
            const std::size_t base = trace_->ranges.size();
            // The ranges nested in this one are copied too, so the new trace can serve the next
            // diff as fully as a searched one. Indices are rebased: if the earlier range was 4 and
            // base is 10, an inner_end of 7 becomes 13.
            for (std::size_t k = found->second; k < earlier.inner_end; ++k) {
                DiffTrace::Range inner = before.ranges[k];
                inner.a_start += a_shift;
                inner.b_start += b_shift;
                inner.first = inner.first - earlier.first + out_base;
                inner.last = inner.last - earlier.first + out_base;
                inner.inner_end = inner.inner_end - found->second + base;
                trace_->ranges.push_back(inner);
            }
        }
        work_ += earlier.work;
        reused_a_ += r.a_len;
        reused_b_ += r.b_len;
        return true;
    }

    // Tries each B position against the A positions holding the same id, grows every match both
    // ways and keeps the longest run; among equal lengths the lower weight wins, then the first
    // found. head_ and count_ must be clear on entry and are cleared again before returning.
    Anchor find_anchor(const RangeTask& r) {
        std::size_t a_end = r.a_start + r.a_len;
        std::size_t b_end = r.b_start + r.b_len;
        // Chains of A positions per id, ascending: built from the end so each new head is the smallest.
        for (std::size_t i = a_end; i-- > r.a_start;) {
            std::uint32_t id = a_[i];
            next_[i] = head_[id];
            head_[id] = static_cast<std::uint32_t>(i);
            ++count_[id];
        }
        work_ += r.a_len;

        Anchor best;
        std::size_t p = r.b_start;
        while (p < b_end) {
            std::uint32_t id = b_[p];
            std::uint32_t occurrences = count_[id];
            ++work_;
            // An element too frequent to start an anchor can still lie inside one, when a rarer
            // neighbour's run grows over it.
            if (occurrences == 0 || occurrences > max_occurrences) {
                ++p;
                continue;
            }
            std::size_t longest_k = 1;
            for (std::uint32_t i = head_[id]; i != no_position; i = next_[i]) {
                std::size_t sa = i;
                std::size_t sb = p;
                while (sa > r.a_start && sb > r.b_start && a_[sa - 1] == b_[sb - 1]) {
                    --sa;
                    --sb;
                }
                std::size_t k = 1;
                while (i + k < a_end && p + k < b_end && a_[i + k] == b_[p + k]) {
                    ++k;
                }
                work_ += (i - sa) + k;
                longest_k = std::max(longest_k, k);
                std::size_t len = (i - sa) + k;
                if (best.found && len < best.len) {
                    continue;
                }
                std::uint32_t weight = 0;
                for (std::size_t x = sa; x < sa + len; ++x) {
                    weight = std::max(weight, count_[a_[x]]);
                }
                if (!best.found || len > best.len || weight < best.weight) {
                    best = {sa, sb, len, weight, true};
                }
            }
            // Counts only the forward part of the longest match: from p = 5 with 3 equal elements
            // the scan goes on at 8, and a match there can still grow back over the skipped ones.
            p += longest_k;
        }

        // Clears only the ids this range used, so the cost follows the range and not the number of
        // classes; next_ needs no clearing, since building a chain overwrites its links.
        for (std::size_t i = r.a_start; i < a_end; ++i) {
            head_[a_[i]] = no_position;
            count_[a_[i]] = 0;
        }
        return best;
    }

    std::span<const std::uint32_t> a_;
    std::span<const std::uint32_t> b_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> count_;
    std::vector<std::uint32_t> next_;
    std::size_t work_ = 0;
    std::size_t budget_;
    bool exhausted_ = false;
    DiffTrace* trace_;
    const Reuse* reuse_;
    std::size_t reused_a_ = 0;
    std::size_t reused_b_ = 0;
};

} // namespace

// Compacts in place; `kept` stays below i, so the write never lands on an unread entry. Equal runs
// at 0 and 2 with lengths 2 and 3 become one of length 5.
void merge_neighbours(std::vector<Change>& changes) {
    if (changes.empty()) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        Change& last = changes[kept];
        const Change& next = changes[i];
        if (next.kind == last.kind && next.a_start == last.a_end() && next.b_start == last.b_end()) {
            last.a_len += next.a_len;
            last.b_len += next.b_len;
        } else {
            changes[++kept] = next;
        }
    }
    changes.resize(kept + 1);
}

std::vector<Change> histogram_ids(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                  std::uint32_t classes) {
    return HistogramSearch(a, b, classes).run();
}

// Indexes the earlier ranges by their place before the edits. The trace is held by reference and
// must outlive this object.
Reuse::Reuse(const DiffTrace& trace, std::optional<LineEdit> a, std::optional<LineEdit> b)
    : before(trace), a_edit(a), b_edit(b) {
    ranges.reserve(trace.ranges.size());
    for (std::size_t k = 0; k < trace.ranges.size(); ++k) {
        const auto& r = trace.ranges[k];
        ranges.emplace(Key{r.a_start, r.a_len, r.b_start, r.b_len}, k);
    }
}

Traced histogram_traced(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::uint32_t classes,
                        const Reuse* reuse) {
    Traced out;
    HistogramSearch search(a, b, classes, &out.trace, reuse);
    out.changes = search.run();
    out.reused_a = search.reused_a();
    out.reused_b = search.reused_b();
    return out;
}

} // namespace diff::detail
