#include <studio/app/editor_host/editor_host.hpp>

#include <studio/app/terminal/ops.hpp>

#include <editor/render/view.hpp>

#include <gui/embedded_fonts.hpp>

#include <core/theme/measure_cell.hpp>

#include <cmath>

namespace studio::app {

namespace {

// The editor takes whole pixels: the region rounded down, so the editor never draws past its band.
std::pair<float, float> whole_pixels(geometry::Size size) {
    return {std::floor(size.width), std::floor(size.height)};
}

// Stores the clamped workbench numbers back into the studio state.
void store_workbench(StudioApp& app, const geometry::Workbench& w) {
    app.font_size = w.text_size;
    app.cell_width = w.cell_width;
    app.cell_height = w.row_height;
    app.tool_rows = static_cast<std::uint16_t>(std::min<std::uint64_t>(w.tool_rows, 0xFFFF));
    app.sidebar_width = w.sidebar_width;
    app.output_body_height = w.output_body_height;
}

// A zoom in the editor carries its new text size to the studio's cell and bands.
void adopt_editor_text_size(StudioApp& app) {
    if (!geometry::text_size_changed(app.font_size, app.editor.font_size))
        return;
    auto [cell_width, cell_height] =
        core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), app.editor.font_size);
    geometry::Workbench w = app.workbench();
    geometry::adopt_text_size(w, app.presence(), app.editor.font_size, cell_width, cell_height);
    store_workbench(app, w);
}

} // namespace

geometry::Size editor_region_size(const StudioApp& app) {
    return geometry::editor_region_size(app.workbench(), app.presence());
}

void reclamp_regions(StudioApp& app) {
    geometry::Workbench w = app.workbench();
    const float shown_body = w.output_body_height;
    geometry::reclamp_regions(w, app.presence());
    // A body the File Manager's panes shortened for now keeps the height it comes back to, unless the window
    // itself is too short for what it shows.
    if (w.output_body_height == shown_body)
        w.output_body_height = app.output_body_height;
    store_workbench(app, w);
}

namespace {

// Fits the bands to the window again once those that show no longer fit it (the dock's body opened, the terminal
// shown again), and resizes the terminals to the rows they kept.
void fit_bands(StudioApp& app) {
    if (geometry::bands_fit(app.workbench(), app.presence()))
        return;
    reclamp_regions(app);
    terminal::sync_terminal_size(app);
}

} // namespace

Task sync_editor_size(StudioApp& app) {
    if (!app.has_project() || !(app.window_width > 0) || !(app.window_height > 0))
        return Task::none();
    const auto [width, height] = whole_pixels(editor_region_size(app));
    if (app.editor.region_size == std::pair{width, height})
        return Task::none();
    gui::window::Resized resized{QSize(static_cast<int>(width), static_cast<int>(height))};
    return forward_editor(app, editor::app::msg::WindowEvent{gui::window::Event(resized)});
}

Task settle_editor(StudioApp& app) {
    app.editor.keyboard_granted = app.focus == Region::Editor;
    adopt_editor_text_size(app);
    fit_bands(app);
    return sync_editor_size(app);
}

EditorParts editor_parts_around(const StudioApp& app, gui::Element<Message> page) {
    auto to_studio = [](editor::app::Message m) { return Message(msg::Editor{std::move(m)}); };
    auto parts = editor::render_host::host_view_parts<Message>(app.editor, std::move(page), to_studio);
    return {std::move(parts.body), std::move(parts.modal)};
}

EditorParts editor_parts(const StudioApp& app) {
    auto to_studio = [](editor::app::Message m) { return Message(msg::Editor{std::move(m)}); };
    if (file_manager_tab::active(app) && app.file_manager.app)
        return editor_parts_around(app, file_manager_tab::content(app));
    auto parts = editor::render::view_parts(app.editor);
    EditorParts out{parts.body.map(to_studio), std::nullopt};
    if (parts.modal)
        out.modal = parts.modal->map(to_studio);
    return out;
}

} // namespace studio::app
