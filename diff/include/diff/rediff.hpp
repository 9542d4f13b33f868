#pragma once

// The line diff of two texts after edits, made from the diff before the edits: the search runs as for a whole
// diff, but every stretch it reaches whose lines the edits left alone on both sides takes the answer it had
// before instead of being searched again. The answer is always the whole diff's. Pure computation, like the
// whole diff.

#include <diff/diff.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace diff {

namespace detail {
struct LineClassMemo;
} // namespace detail

// Lines [start, start + old_len) of a text replaced by new_len lines.
struct LineEdit {
    std::size_t start = 0;
    std::size_t old_len = 0;
    std::size_t new_len = 0;
    friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

// How a diff was made: each range of lines the search split, in the order it took them, with the changes it
// gave (before neighbours were joined) and the work it cost. Kept with a diff so the next one can reuse it.
struct DiffTrace {
    struct Range {
        std::size_t a_start = 0, a_len = 0, b_start = 0, b_len = 0;
        std::size_t first = 0, last = 0; // its changes: raw[first, last)
        std::size_t inner_end = 0;       // the ranges split inside it are those after it, up to this one
        std::size_t work = 0;
    };
    std::vector<Change> raw;
    std::vector<Range> ranges;
    bool exhausted = false; // the search ran out of work and gave some ranges up as plain replacements
    // The line classes of both texts, handed on to the next diff; `classes_generation` is theirs while this
    // trace owns them.
    std::shared_ptr<detail::LineClassMemo> classes;
    std::uint64_t classes_generation = 0;
};

struct Rediff {
    Diff diff;
    std::shared_ptr<const DiffTrace> trace;
    bool whole = false;       // nothing of the earlier diff could be reused
    std::size_t a_region = 0; // lines of `a` searched again rather than reused
    std::size_t b_region = 0; // lines of `b` searched again rather than reused
};

// The whole diff of `a` and `b`, with its trace.
Rediff diff_traced(std::span<const Line> a, std::span<const Line> b);

// The diff of `a` and `b` (equal to diff_traced's), reusing `before` and its trace, the diff of the texts the
// edits were made to. Edits that do not fit the earlier diff's line counts make a whole diff.
Rediff rediff(const Diff& before, const std::shared_ptr<const DiffTrace>& trace, std::span<const Line> a,
              std::span<const Line> b, std::optional<LineEdit> a_edit, std::optional<LineEdit> b_edit);

} // namespace diff
