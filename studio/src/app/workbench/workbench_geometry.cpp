/*
 * Connects the app's own fields to the geometry functions. workbench() and presence() build fresh
 * snapshots by value, and the hit tests pass these straight on. set_divider_size() lets the
 * geometry change its snapshot and then copies the sizes back, since nothing done to a snapshot
 * reaches the app by itself.
 */
#include <studio/app/studio_app.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/window_view.hpp>

#include <algorithm>

namespace studio::app {

geometry::Workbench StudioApp::workbench() const {
    geometry::Workbench w;
    w.window_width = window_width;
    w.window_height = window_height;
    w.text_size = font_size;
    // Before the cell is measured the hit tests still need a non-zero cell.
    w.cell_width = cell_width > 0 ? cell_width : 9;
    w.row_height = cell_height > 0 ? cell_height : 19;
    w.tool_rows = tool_rows;
    if (tool_rows_before_maximize)
        w.tool_rows_before_maximize = *tool_rows_before_maximize;
    w.sidebar_width = sidebar_width;
    w.output_body_height = output_body_height;
    w.sidebar_visible = sidebar_visible;
    w.terminal_visible = terminal_visible;
    w.terminal_manager_visible = terminal_manager_visible;
    w.output_visible = output_visible;
    // With the File Manager in front, the bottom panel's body gives way, down to its least height, until
    // the panes keep their rows below the editor's tab strip; the saved height comes back with the editor.
    if (output_visible && file_manager.app && file_manager_tab::active(*this)) {
        // Measured with the body still at its full height, so the shortfall below is exactly what
        // the body would have to give up.
        const geometry::Rect area = geometry::layout(w, presence()).editor();
        const float strip = 36.8f * geometry::chrome_scale(editor.font_size);
        const float wanted = ::file_manager::chrome::area_height_kept(file_manager.app->text_size, area.width);
        const float short_by = wanted - (area.height - strip);
        // With 400 wanted, an area 380 high and a strip of 36.8, the body gives up 56.8. The inner
        // max stops at the least height, and the outer min keeps a body that is already lower from
        // growing.
        if (short_by > 0)
            w.output_body_height =
                std::min(output_body_height, std::max(geometry::min_output_body_height, output_body_height - short_by));
    }
    return w;
}

geometry::Presence StudioApp::presence() const {
    // An update counts as offered only while the check's result holds Newer; its other states do
    // not bring up the dock.
    return {has_project(), notice.has_value(), std::holds_alternative<update::check::Newer>(updates.check())};
}

bool StudioApp::set_divider_size(geometry::Divider divider, float size) {
    geometry::Workbench w = workbench();
    const bool changed = geometry::set_divider_size(w, presence(), divider, size);
    sidebar_width = w.sidebar_width;
    output_body_height = w.output_body_height;
    // The geometry counts rows in 64 bits and the app in 16, so the count is capped before the
    // cast to keep it from wrapping round.
    tool_rows = static_cast<std::uint16_t>(std::min<std::uint64_t>(w.tool_rows, 0xFFFF));
    // The geometry clears its copy when the row count changes, and that has to be repeated here or
    // the app would keep the old count.
    if (!w.tool_rows_before_maximize)
        tool_rows_before_maximize.reset();
    return changed;
}

std::uint8_t StudioApp::region_at(float x, float y) const {
    return static_cast<std::uint8_t>(geometry::region_at(workbench(), presence(), x, y));
}

bool StudioApp::over_terminal_viewport(float x, float y) const {
    return geometry::over_terminal_viewport(workbench(), presence(), x, y);
}

std::optional<term::GridPoint> StudioApp::terminal_grid_point(float x, float y) const {
    const term::TerminalSession* session = terminals.active_session();
    if (session == nullptr)
        return std::nullopt;
    const geometry::Workbench w = workbench();
    const geometry::Rect grid = geometry::terminal_grid_rect(w, presence());
    if (!grid.contains(x, y))
        return std::nullopt;
    // The session gets the same rectangle and cell size that the contains test used, including the
    // stand-by cell from before measuring.
    return session->hit_test({grid.x, grid.y, grid.width, grid.height}, {x, y}, w.cell_width, w.row_height);
}

} // namespace studio::app
