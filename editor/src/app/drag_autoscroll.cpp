/*
 * Keeps a drag selection growing while the pointer is held where the pane should scroll. The step
 * function turns the pointer's height into a signed distance, and the pending check asks whether
 * that distance is nonzero. Applying a step scrolls the active pane first and then selects up to
 * the text now under the pointer.
 */
#include "input.hpp"

#include <editor/app/drag_autoscroll.hpp>
#include <editor/render/geometry.hpp>

#include <ui/scrolling.hpp>

#include <algorithm>

namespace editor::app {

namespace {

// The bottom of the pane's text rows, below its top padding.
float text_bottom(const EditorApp& app, const EditorPane& pane) {
    return app.cell_size.second * static_cast<float>(pane.visible_lines) + render::kPanePadding;
}

} // namespace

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
    return -ui::drag_autoscroll_step(point.y, render::kPanePadding, text_bottom(app, *pane), line);
}

bool drag_autoscroll_pending(const EditorApp& app) {
    return drag_autoscroll_step(app) != 0;
}

void drag_autoscroll(EditorApp& app) {
    const float step = drag_autoscroll_step(app);
    // A nonzero step implies that app.drag is set, so the step test has to come before drag is
    // read.
    if (step == 0 || app.active_pane().id != app.drag->first || app.active_document().text() == nullptr)
        return;
    // The pane's scroll moves its text down for a positive distance: up the text, for a drag above it.
    scroll_active_pane_by_pixels(app, -step);
    const EditorPane& pane = app.active_pane();
    // With 10 rows of height 20, y stops at 199 plus the padding, so a pointer far below still
    // hits the last row.
    const float y = std::clamp(app.drag->second.y, render::kPanePadding, text_bottom(app, pane) - 1);
    const auto offset = render::text_offset_at_point(app, pane, false, app.drag->second.x, y);
    if (!offset)
        return;
    const text::CharOffset anchor = app.drag_anchor.value_or(pane.selection.anchor);
    if (app.keymap_profile == KeymapProfile::Vim)
        app.enter_visual_for_drag();
    modes::EditContext ctx = app.context(true);
    ctx.select(anchor, std::min(*offset, text::CharOffset(ctx.length())));
}

} // namespace editor::app
