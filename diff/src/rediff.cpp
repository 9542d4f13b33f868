#include "histogram_core.hpp"

#include <diff/rediff.hpp>

namespace diff {
namespace {

bool edit_fits(const std::optional<LineEdit>& edit, std::size_t before, std::size_t after) {
    if (!edit)
        return before == after;
    return edit->start + edit->old_len <= before && after == before - edit->old_len + edit->new_len;
}

Rediff run_search(std::span<const Line> a, std::span<const Line> b, const detail::Reuse* reuse) {
    const detail::LineClasses classes = detail::classify(a, b);
    detail::Traced traced = detail::histogram_traced(classes.a, classes.b, classes.count, reuse);
    Rediff out;
    out.diff = Diff{std::move(traced.changes), a.size(), b.size()};
    out.trace = std::make_shared<const DiffTrace>(std::move(traced.trace));
    out.whole = traced.reused_a + traced.reused_b == 0;
    out.a_region = a.size() - traced.reused_a;
    out.b_region = b.size() - traced.reused_b;
    return out;
}

} // namespace

Rediff diff_traced(std::span<const Line> a, std::span<const Line> b) {
    return run_search(a, b, nullptr);
}

Rediff rediff(const Diff& before, const std::shared_ptr<const DiffTrace>& trace, std::span<const Line> a,
              std::span<const Line> b, std::optional<LineEdit> a_edit, std::optional<LineEdit> b_edit) {
    if (!trace || !edit_fits(a_edit, before.a_lines, a.size()) || !edit_fits(b_edit, before.b_lines, b.size()))
        return diff_traced(a, b);
    if (!a_edit && !b_edit)
        return Rediff{before, trace, false, 0, 0};
    const detail::Reuse reuse(*trace, a_edit, b_edit);
    return run_search(a, b, &reuse);
}

} // namespace diff
