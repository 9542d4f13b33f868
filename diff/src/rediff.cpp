/*
 * Diffs two sequences of lines and keeps a trace of the search, so that the diff after an edit can
 * reuse parts of the earlier one. Both entry points end in run_search; rediff passes it the
 * earlier trace and, if it can claim them, the earlier line classes. The class memo is shared
 * between traces, and its generation counter settles which trace may still carry it forward.
 */
#include "histogram_core.hpp"

#include <diff/rediff.hpp>

namespace diff {
namespace {

// Only counts are compared: replacing 0 lines at 10 by 1 in a 50-line text needs 51 lines
// afterwards. That the edit names the right lines is up to the caller.
bool edit_fits(const std::optional<LineEdit>& edit, std::size_t before, std::size_t after) {
    if (!edit)
        return before == after;
    return edit->start + edit->old_len <= before && after == before - edit->old_len + edit->new_len;
}

Rediff run_search(std::span<const Line> a, std::span<const Line> b, const detail::Reuse* reuse,
                  std::shared_ptr<detail::LineClassMemo> classes, std::uint64_t generation) {
    if (!classes) {
        classes = detail::classify_memo(a, b);
        generation = classes->generation.load();
    }
    detail::Traced traced = detail::histogram_traced(classes->ids.a, classes->ids.b, classes->ids.count, reuse);
    // Moved only now because the search above still reads the ids through this pointer.
    traced.trace.classes = std::move(classes);
    traced.trace.classes_generation = generation;
    Rediff out;
    out.diff = Diff{std::move(traced.changes), a.size(), b.size()};
    out.trace = std::make_shared<const DiffTrace>(std::move(traced.trace));
    out.whole = traced.reused_a + traced.reused_b == 0;
    out.a_region = a.size() - traced.reused_a;
    out.b_region = b.size() - traced.reused_b;
    return out;
}

// The earlier trace's line classes brought up to the edited texts, when this diff is the first to take them
// over from it; otherwise none, and the lines are classified afresh.
std::shared_ptr<detail::LineClassMemo> take_classes(const DiffTrace& trace, std::span<const Line> a,
                                                    std::span<const Line> b, const std::optional<LineEdit>& a_edit,
                                                    const std::optional<LineEdit>& b_edit) {
    const std::shared_ptr<detail::LineClassMemo>& classes = trace.classes;
    std::uint64_t expected = trace.classes_generation;
    // The exchange succeeds once per trace: it moves the generation on, so a second rediff from
    // the same trace finds a mismatch and classifies afresh.
    if (!classes || !classes->generation.compare_exchange_strong(expected, expected + 1))
        return nullptr;
    if (!detail::follow_classes(*classes, a, b, a_edit, b_edit))
        return nullptr;
    return classes;
}

} // namespace

Rediff diff_traced(std::span<const Line> a, std::span<const Line> b) {
    return run_search(a, b, nullptr, nullptr, 0);
}

Rediff rediff(const Diff& before, const std::shared_ptr<const DiffTrace>& trace, std::span<const Line> a,
              std::span<const Line> b, std::optional<LineEdit> a_edit, std::optional<LineEdit> b_edit) {
    if (!trace || !edit_fits(a_edit, before.a_lines, a.size()) || !edit_fits(b_edit, before.b_lines, b.size()))
        return diff_traced(a, b);
    if (!a_edit && !b_edit)
        return Rediff{before, trace, false, 0, 0};
    const detail::Reuse reuse(*trace, a_edit, b_edit);
    std::shared_ptr<detail::LineClassMemo> classes = take_classes(*trace, a, b, a_edit, b_edit);
    // Must match the step take_classes made in the counter, or the new trace could not claim the
    // memo next time.
    const std::uint64_t generation = classes ? trace->classes_generation + 1 : 0;
    return run_search(a, b, &reuse, std::move(classes), generation);
}

} // namespace diff
