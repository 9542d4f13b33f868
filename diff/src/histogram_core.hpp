#pragma once

// The histogram diff over two sequences of dense class ids (equal elements share an id). Lines and
// characters are both turned into ids first, so the search compares small integers.

#include <diff/diff.hpp>
#include <diff/rediff.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace diff::detail {

// `classes` is one more than the largest id in either sequence.
std::vector<Change> histogram_ids(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                  std::uint32_t classes);

// What an earlier search of texts the edits were made to can give a new search: the answer of every range
// it split whose lines the edits did not touch on either side.
struct Reuse {
    struct Key {
        std::size_t a_start, a_len, b_start, b_len;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            std::size_t h = k.a_start;
            for (std::size_t v : {k.a_len, k.b_start, k.b_len})
                h = h * 0x9e3779b97f4a7c15u + v;
            return h;
        }
    };
    const DiffTrace& before;
    std::optional<LineEdit> a_edit;
    std::optional<LineEdit> b_edit;
    std::unordered_map<Key, std::size_t, KeyHash> ranges; // a range of `before` by where it lies

    Reuse(const DiffTrace& trace, std::optional<LineEdit> a, std::optional<LineEdit> b);
};

struct Traced {
    std::vector<Change> changes;
    DiffTrace trace;
    std::size_t reused_a = 0; // lines of each side whose answer came from the earlier search
    std::size_t reused_b = 0;
};

// As histogram_ids, recording how; with `reuse`, ranges the edits left alone take their earlier answer
// (the answer is the same as without).
Traced histogram_traced(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::uint32_t classes,
                        const Reuse* reuse);

// Joins neighbouring changes of one kind that touch on both sides.
void merge_neighbours(std::vector<Change>& changes);

// Lines as dense class ids: equal lines (equal hash and equal text) share one.
struct LineClasses {
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    std::uint32_t count = 0;
};
LineClasses classify(std::span<const Line> a, std::span<const Line> b);

// The classes of two texts' lines with the table that gave them, kept with a diff's trace so that the next
// diff after an edit classifies only the lines the edit brought in.
struct LineClassMemo {
    // Open addressing over the lines' own hashes: the upper half of the hash and the class plus one (zero
    // meaning empty). The table is indexed by scaling the hash rather than masking it, so it is not rounded up
    // to a power of two, and it starts as fresh zero pages of which only the probed ones are touched.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id_plus_one = 0;
    };
    static constexpr std::uint32_t from_b = 1u << 31;     // a line of `b` in `reps`
    static constexpr std::uint32_t no_line = 0xffffffffu; // a class no line holds any more
    std::unique_ptr<Slot, decltype(&std::free)> slots{nullptr, &std::free};
    std::size_t capacity = 0;
    std::vector<std::uint32_t> reps; // per class, a line holding it: its index in `a`, or in `b` | from_b
    LineClasses ids;
    // Raised by the diff that takes the memo over from the trace holding it; the memo then answers for that
    // diff's texts only, so a later diff from the older trace classifies afresh.
    std::atomic<std::uint64_t> generation{0};
};
std::shared_ptr<LineClassMemo> classify_memo(std::span<const Line> a, std::span<const Line> b);
// Brings `memo`, made for the texts before the edits, up to `a` and `b` in place, classifying only the lines the
// edits brought in. False, and `memo` untouched, when its table has no room for them or its sides do not match
// the edits.
bool follow_classes(LineClassMemo& memo, std::span<const Line> a, std::span<const Line> b,
                    const std::optional<LineEdit>& a_edit, const std::optional<LineEdit>& b_edit);

} // namespace diff::detail
