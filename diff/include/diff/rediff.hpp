#pragma once

// The line diff of two texts after edits, made from their diff before the edits by diffing again only
// what the edits touched. Pure computation, like the whole diff.

#include <diff/diff.hpp>

#include <cstddef>
#include <optional>
#include <span>

namespace diff {

// Lines [start, start + old_len) of a text replaced by new_len lines.
struct LineEdit {
    std::size_t start = 0;
    std::size_t old_len = 0;
    std::size_t new_len = 0;
    friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

struct Rediff {
    Diff diff;
    bool whole = false;       // diffed from scratch: the stretch grew past the limit, or the edits did not fit
    std::size_t a_region = 0; // lines of `a` diffed again
    std::size_t b_region = 0; // lines of `b` diffed again
};

// The diff of `a` and `b`, made from `before` (the diff of the texts the edits were made to) by diffing
// again only the stretch the edits touch: the changes around the edited lines and the unchanged runs that
// hold them, widened on both sides to the nearest unchanged run long enough to anchor them. Edits that reach
// more than `limit` lines on the two sides together are diffed whole.
Rediff rediff(const Diff& before, std::span<const Line> a, std::span<const Line> b, std::optional<LineEdit> a_edit,
              std::optional<LineEdit> b_edit, std::size_t limit);

} // namespace diff
