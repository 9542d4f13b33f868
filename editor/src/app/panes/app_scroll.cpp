// Wheel scrolling of a pane: line wheels glide over a few frames, pixel wheels (touchpads) move at once; a
// selection drag held at an edge scrolls on.

#include "app/keys/input.hpp"

#include <editor/app/panes/drag_autoscroll.hpp>
#include <editor/app/editor_app.hpp>
#include <editor/modes/vim.hpp>
#include <editor/render/geometry.hpp>
#include <editor/render/pane_tree.hpp>

#include <ui/scrolling.hpp>

#include <algorithm>
#include <cmath>

namespace editor::app {

namespace {

// Turns wheel and drag distances into a new top position for the active pane.
// scroll_active_pane_by_pixels converts pixels into whole rows plus a remainder, and both
// wheel_glide and drag_autoscroll feed it. The glide keeps its unspent distance in
// app.pending_wheel from frame to frame, while the drag computes a fresh step each time and then
// extends the selection to the text now under the pointer. A top position is a line, a wrapped row
// within it and a pixel offset; comparing two of them shows whether a scroll moved anything.
struct TopPosition {
    std::size_t line = 0;
    std::size_t row = 0;
    float offset = 0;
    bool operator==(const TopPosition&) const = default;
};

TopPosition top_of(const EditorPane& pane) {
    return {pane.scroll_line, pane.wrap_row, pane.smooth_offset};
}

} // namespace

// A positive distance moves towards the start of the text. With rows 20 high, an offset of 5 and a
// distance of 30, x is -25: the floor gives two rows up and the remainder 15 becomes the new
// offset.
void scroll_active_pane_by_pixels(EditorApp& app, float distance) {
    if (app.tabs.empty() || app.active_is_host_tab() || !std::isfinite(distance))
        return;
    const float h = app.cell_size.second;
    // Written as a negated comparison so that a NaN height is refused along with zero and negative
    // ones.
    if (!(h > 0.0f))
        return;
    EditorPane& pane = app.active_pane_mut();
    const DocumentState& document = app.active_document();
    double x = static_cast<double>(pane.smooth_offset) - distance;
    // Snaps to a row boundary within 0.01 pixel, so that rounding errors do not leave the top one
    // row short: at height 20, 19.995 counts as one full row with no remainder.
    const double nearest = std::round(x / h) * h;
    if (std::fabs(x - nearest) <= 0.01)
        x = nearest;
    const double whole = std::floor(x / h);
    // The clamp comes before the cast because converting a double that does not fit into a long is
    // undefined.
    const long rows = static_cast<long>(std::clamp(whole, -1e9, 1e9));
    const auto rest = static_cast<float>(std::clamp(x - whole * h, 0.0, static_cast<double>(h)));
    // Narrowing to float can round the remainder up to a full row, and the offset has to stay
    // below one row.
    const float f = rest >= h ? 0.0f : rest;
    if (const auto* bytes = std::get_if<io::ByteContent>(&document.content)) {
        const std::size_t columns = std::max<std::size_t>(app.byte_columns_for_pane(pane), 1);
        const std::size_t n = bytes->bytes.size();
        // Index of the last byte row, rounding up for a partly filled one: 33 bytes in 16 columns
        // give (33 + 15) / 16 - 1 = 2.
        const long last = n == 0 ? 0 : static_cast<long>((n + columns - 1) / columns - 1);
        const long wanted =
            static_cast<long>(std::min<std::size_t>(pane.scroll_line, static_cast<std::size_t>(last))) + rows;
        const long top = std::clamp(wanted, 0L, last);
        pane.scroll_line = static_cast<std::size_t>(top);
        // At the last row, or when the scroll asked for rows beyond either end, the offset is
        // dropped so that the row sits flush with the top.
        pane.smooth_offset = wanted < last && wanted >= 0 ? f : 0.0f;
        return;
    }
    const text::TextDocument* doc = document.text();
    if (doc == nullptr)
        return;
    const text::TextBuffer& buffer = doc->buffer();
    const std::size_t count = buffer.len_lines();
    if (app.wrap) {
        const std::size_t columns = app.region_size ? app.visible_columns_for_pane(pane) : 0;
        // With no known width there are no wrapped rows to walk, so only the offset changes and
        // the whole rows are dropped.
        if (columns == 0) {
            pane.smooth_offset = f;
            return;
        }
        auto walk =
            modes::vim::walk_display_rows(buffer, pane.fold_state, columns, pane.scroll_line, pane.wrap_row, rows);
        pane.scroll_line = walk.line;
        pane.wrap_row = walk.row;
        pane.smooth_offset = walk.left > 0 ? 0.0f : f;
        return;
    }
    // The stored top line may lie beyond a text that has since shrunk; the check for zero keeps
    // count - 1 from wrapping around.
    const std::size_t start = std::min(pane.scroll_line, count == 0 ? 0 : count - 1);
    auto [line, left] = pane.fold_state.step_visible(start, rows, count);
    pane.scroll_line = line;
    pane.wrap_row = 0;
    // The last visible line has nothing after it to scroll into view, so it never keeps a partial
    // offset.
    const bool follows = pane.fold_state.visible_from(line + 1, count).has_value();
    pane.smooth_offset = left > 0 || !follows ? 0.0f : f;
}

// Plays one frame of the glide: the stored state is loaded into a WheelGlide, stepped to now, and
// written back for the next frame. Markdown panes are moved by a returned task with the sign
// reversed; other panes are scrolled directly.
Task wheel_glide(EditorApp& app, std::chrono::steady_clock::time_point now) {
    if (!app.pending_wheel)
        return Task::none();
    PendingWheel& wheel = *app.pending_wheel;
    ui::WheelGlide glide{wheel.last, wheel.amount};
    // Copied because resetting pending_wheel destroys what wheel refers to, and the id is still
    // needed after that.
    const PaneId target = wheel.pane;
    if (app.markdown_panes.contains(target)) {
        const float d = glide.step(now);
        wheel.last = glide.last;
        wheel.amount = glide.remaining;
        if (wheel.amount == 0)
            app.pending_wheel.reset();
        return render::scroll_view_pane_by(target, -d);
    }
    // A glide belongs to the pane it began in. Once another pane is active it is abandoned, since
    // the scroll below acts on whichever pane is active.
    if (app.tabs.empty() || app.active_is_host_tab() || app.active_pane().id != target) {
        app.pending_wheel.reset();
        return Task::none();
    }
    const TopPosition before = top_of(app.active_pane());
    const float d = glide.step(now);
    wheel.last = glide.last;
    wheel.amount = glide.remaining;
    scroll_active_pane_by_pixels(app, d);
    // At an end of the text the rest of the glide has nowhere to go.
    if ((d != 0 && top_of(app.active_pane()) == before) || glide.remaining == 0)
        app.pending_wheel.reset();
    if (app.active_document().text() != nullptr)
        app.sync_diff_scroll();
    return Task::none();
}

// A selection drag held at or past the pane's top or bottom edge.

namespace {

// The bottom of the pane's text rows, below its top padding.
float autoscroll_text_bottom(const EditorApp& app, const EditorPane& pane) {
    return app.cell_size.second * static_cast<float>(pane.visible_lines) + render::kPanePadding;
}

} // namespace

// The result is positive when the text should move on towards its end, and 0 when there is no drag
// to follow.
float drag_autoscroll_step(const EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab() || app.active_document_locked())
        return 0;
    if (!app.pointer_down || !app.drag)
        return 0;
    const auto [pane_id, point] = *app.drag;
    const EditorPane* pane = app.active_tab().panes.find(pane_id);
    if (pane == nullptr || app.markdown_panes.contains(pane_id))
        return 0;
    const float line = std::max(app.cell_size.second, 1.0f);
    return -ui::drag_autoscroll_step(point.y, render::kPanePadding, autoscroll_text_bottom(app, *pane), line);
}

bool drag_autoscroll_pending(const EditorApp& app) {
    return drag_autoscroll_step(app) != 0;
}

void drag_autoscroll(EditorApp& app) {
    const float step = drag_autoscroll_step(app);
    // A nonzero step implies that app.drag is set, so it can be dereferenced here and below.
    if (step == 0 || app.active_pane().id != app.drag->first || app.active_document().text() == nullptr)
        return;
    // The pane's scroll moves its text down for a positive distance: up the text, for a drag above it.
    scroll_active_pane_by_pixels(app, -step);
    const EditorPane& pane = app.active_pane();
    // The pointer is outside the text rows, so its height is pulled to the nearest row before the
    // lookup, which runs after the scroll to find newly shown text.
    const float y = std::clamp(app.drag->second.y, render::kPanePadding, autoscroll_text_bottom(app, pane) - 1);
    const auto offset = render::text_offset_at_point(app, pane, false, app.drag->second.x, y);
    if (!offset)
        return;
    const text::CharOffset anchor = app.drag_anchor.value_or(pane.selection.anchor);
    if (app.keymap_profile == KeymapProfile::Vim)
        app.enter_visual_for_drag();
    modes::EditContext ctx = app.context(true);
    // The end is capped at the document's length, so the selection cannot run past the text.
    ctx.select(anchor, std::min(*offset, text::CharOffset(ctx.length())));
}

} // namespace editor::app
