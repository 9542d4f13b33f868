#include "histogram_core.hpp"

#include <diff/rediff.hpp>

#include <algorithm>

namespace diff {
namespace {

// Unchanged runs shorter than this are diffed again with the changes around them: once their neighbours
// change, a short run may pair its lines differently.
constexpr std::size_t anchor_lines = 8;
// An unchanged run holding an edit is diffed again whole up to this length, so that lines the edit repeats
// can slide to where the whole diff puts them; a longer one is cut this far from the edit.
constexpr std::size_t whole_run_lines = 1024;
constexpr std::size_t slide_margin = 64;

struct Edits {
    std::optional<LineEdit> a;
    std::optional<LineEdit> b;
};

bool edit_touches(std::size_t start, std::size_t end, const std::optional<LineEdit>& edit) {
    return edit && start <= edit->start + edit->old_len && edit->start <= end;
}

// Where the stretch diffed again begins: changes [0, whole) stay as they are, then `part` lines of the
// unchanged run at `whole` (none when it starts the stretch).
struct Cut {
    std::size_t a = 0, b = 0; // the line on each side
    std::size_t whole = 0;
    std::size_t part = 0;
};

Cut cut_before(const std::vector<Change>& changes, std::size_t first, const Edits& edits, std::size_t need) {
    const Change& c = changes[first];
    if (c.kind == DiffOp::Equal && c.a_len > whole_run_lines) {
        std::size_t k = c.a_len;
        if (edits.a)
            k = std::min(k, edits.a->start > c.a_start ? edits.a->start - c.a_start : 0);
        if (edits.b)
            k = std::min(k, edits.b->start > c.b_start ? edits.b->start - c.b_start : 0);
        k = k > slide_margin ? k - slide_margin : 0;
        if (k >= need)
            return {c.a_start + k, c.b_start + k, first, k};
    }
    for (std::size_t j = first; j-- > 0;)
        if (changes[j].kind == DiffOp::Equal && changes[j].a_len >= need)
            return {changes[j].a_end(), changes[j].b_end(), j + 1, 0};
    return {};
}

// Where the stretch ends: `part` lines at the end of the change before `whole` follow it, then the changes
// from `whole` on.
Cut cut_after(const std::vector<Change>& changes, std::size_t last, const Edits& edits, std::size_t need,
              std::size_t a_lines, std::size_t b_lines) {
    const Change& c = changes[last];
    if (c.kind == DiffOp::Equal && c.a_len > whole_run_lines) {
        std::size_t k = c.a_len;
        if (edits.a) {
            std::size_t end = edits.a->start + edits.a->old_len;
            k = std::min(k, c.a_end() > end ? c.a_end() - end : 0);
        }
        if (edits.b) {
            std::size_t end = edits.b->start + edits.b->old_len;
            k = std::min(k, c.b_end() > end ? c.b_end() - end : 0);
        }
        k = k > slide_margin ? k - slide_margin : 0;
        if (k >= need)
            return {c.a_end() - k, c.b_end() - k, last + 1, k};
    }
    for (std::size_t j = last + 1; j < changes.size(); ++j)
        if (changes[j].kind == DiffOp::Equal && changes[j].a_len >= need)
            return {changes[j].a_start, changes[j].b_start, j, 0};
    return {a_lines, b_lines, changes.size(), 0};
}

bool edit_fits(const std::optional<LineEdit>& edit, std::size_t before, std::size_t after) {
    if (!edit)
        return before == after;
    return edit->start + edit->old_len <= before && after == before - edit->old_len + edit->new_len;
}

Rediff whole_diff(std::span<const Line> a, std::span<const Line> b) {
    return Rediff{diff(a, b), true, a.size(), b.size()};
}

} // namespace

Rediff rediff(const Diff& before, std::span<const Line> a, std::span<const Line> b, std::optional<LineEdit> a_edit,
              std::optional<LineEdit> b_edit, std::size_t limit) {
    const std::size_t n0 = before.a_lines;
    const std::size_t m0 = before.b_lines;
    if (!edit_fits(a_edit, n0, a.size()) || !edit_fits(b_edit, m0, b.size()) || before.changes.empty())
        return whole_diff(a, b);
    if (!a_edit && !b_edit)
        return Rediff{before, false, 0, 0};
    const Edits edits{a_edit, b_edit};
    const auto& changes = before.changes;
    std::size_t first = changes.size();
    std::size_t last = 0;
    for (std::size_t j = 0; j < changes.size(); ++j)
        if (edit_touches(changes[j].a_start, changes[j].a_end(), edits.a) ||
            edit_touches(changes[j].b_start, changes[j].b_end(), edits.b)) {
            first = std::min(first, j);
            last = j;
        }
    if (first == changes.size())
        return whole_diff(a, b);

    // The bounding runs must be longer than what the edits put in or took out, so that no run the edits made
    // could be taken as an anchor across them in the whole diff.
    std::size_t need = anchor_lines;
    for (const auto& e : {edits.a, edits.b})
        if (e)
            need = std::max({need, e->old_len + 1, e->new_len + 1});
    const Cut lo = cut_before(changes, first, edits, need);
    const Cut hi = cut_after(changes, last, edits, need, n0, m0);
    if (hi.a < lo.a || hi.b < lo.b)
        return whole_diff(a, b);
    const std::size_t a_len = hi.a - lo.a + a.size() - n0;
    const std::size_t b_len = hi.b - lo.b + b.size() - m0;
    if (a_len + b_len > limit)
        return whole_diff(a, b);
    if ((a_edit && (a_edit->start < lo.a || a_edit->start + a_edit->old_len > hi.a)) ||
        (b_edit && (b_edit->start < lo.b || b_edit->start + b_edit->old_len > hi.b)))
        return whole_diff(a, b);

    Rediff out{Diff{{}, a.size(), b.size()}, false, a_len, b_len};
    std::vector<Change>& result = out.diff.changes;
    result.reserve(changes.size() + 8);
    result.insert(result.end(), changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(lo.whole));
    if (lo.part > 0) {
        const Change& c = changes[lo.whole];
        result.push_back({c.a_start, lo.part, c.b_start, lo.part, DiffOp::Equal});
    }
    for (Change c : histogram::changes(a.subspan(lo.a, a_len), b.subspan(lo.b, b_len))) {
        c.a_start += lo.a;
        c.b_start += lo.b;
        result.push_back(c);
    }
    // Past the stretch every line moved by what the edits added or took away.
    const auto shifted = [&](Change c) {
        c.a_start = c.a_start + a.size() - n0;
        c.b_start = c.b_start + b.size() - m0;
        return c;
    };
    if (hi.part > 0) {
        const Change& c = changes[hi.whole - 1];
        result.push_back(shifted({c.a_end() - hi.part, hi.part, c.b_end() - hi.part, hi.part, DiffOp::Equal}));
    }
    for (std::size_t j = hi.whole; j < changes.size(); ++j)
        result.push_back(shifted(changes[j]));
    detail::merge_neighbours(result);
    return out;
}

} // namespace diff
