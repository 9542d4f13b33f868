#pragma once

// The histogram diff over two sequences of dense class ids (equal elements share an id). Lines and
// characters are both turned into ids first, so the search compares small integers.

#include <diff/diff.hpp>
#include <diff/rediff.hpp>

#include <cstdint>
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

} // namespace diff::detail
