/*
 * Resizes the sidebar, terminal and output bands by dragging, double-clicking or nudging their
 * dividers. A press records the pointer and the band's size in app.divider_drag, and later pointer
 * events work from that record until it is reset. Double clicks and nudges set a size in one step
 * and save it at once, while a drag applies each change as it goes and saves when it ends.
 */
#include <studio/app/dividers.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/terminal/ops.hpp>

namespace studio::app::dividers {

namespace {

using geometry::Divider;

bool shown(const StudioApp& app, Divider divider) {
    const geometry::Layout layout = app.layout();
    switch (divider) {
    case Divider::Sidebar:
        return layout.sidebar_shown;
    case Divider::Terminal:
        return layout.terminal_shown;
    case Divider::Output:
        return layout.dock_shown && layout.output_shown;
    }
    return false;
}

float row_height(const StudioApp& app) {
    return app.workbench().row_height;
}

// The size a drag or a nudge starts from, as the layout draws it.
float current_size(const StudioApp& app, Divider divider) {
    const geometry::Layout layout = app.layout();
    switch (divider) {
    case Divider::Sidebar:
        return layout.sidebar_width;
    case Divider::Terminal:
        // Rows become a height here, with the same padding that double_clicked adds to its
        // default, so both paths hand set_divider_size the same measure.
        return static_cast<float>(layout.tool_rows) * layout.cell_height + geometry::terminal_padding;
    case Divider::Output:
        return layout.output_body_height;
    }
    return 0;
}

// The terminals take their new rows and the editor its new region.
Task apply_layout(StudioApp& app) {
    terminal::sync_terminal_size(app);
    return sync_editor_size(app);
}

Task resize_to(StudioApp& app, Divider divider, float size) {
    // A false result ends the step here: nothing is saved and neither the terminals nor the editor
    // are resized.
    if (!app.set_divider_size(divider, size))
        return Task::none();
    save_studio_config(app);
    return apply_layout(app);
}

} // namespace

void pressed(StudioApp& app, Divider divider) {
    app.divider_drag = DividerDrag{divider, app.cursor_x, app.cursor_y, current_size(app, divider)};
}

Task double_clicked(StudioApp& app, Divider divider) {
    // The double click's second press began a drag of its own; the reset ends it.
    app.divider_drag.reset();
    if (!shown(app, divider))
        return Task::none();
    switch (divider) {
    case Divider::Sidebar:
        return resize_to(app, divider, default_sidebar_width);
    case Divider::Terminal:
        return resize_to(app, divider,
                         static_cast<float>(default_tool_rows) * row_height(app) + geometry::terminal_padding);
    case Divider::Output:
        return resize_to(app, divider, default_output_body_height);
    }
    return Task::none();
}

Task nudged(StudioApp& app, Divider divider, std::int8_t steps) {
    if (!shown(app, divider))
        return Task::none();
    // The sidebar moves by a fixed width and the bands by whole rows, so two steps on the terminal
    // ask for two row heights more and negative steps shrink it.
    const float step = divider == Divider::Sidebar ? sidebar_nudge : row_height(app);
    return resize_to(app, divider, current_size(app, divider) + static_cast<float>(steps) * step);
}

std::optional<Task> drag_pointer(StudioApp& app, const gui::mouse::Event& event, PointerSource source) {
    // An empty optional means no drag is running and the event is still the caller's to route.
    // During a drag every event yields a task, even an empty one, so it goes no further.
    if (!app.divider_drag)
        return std::nullopt;
    if (const auto* moved = std::get_if<gui::mouse::CursorMoved>(&event)) {
        app.cursor_x = static_cast<float>(moved->position.x());
        app.cursor_y = static_cast<float>(moved->position.y());
        const DividerDrag& drag = *app.divider_drag;
        // The sidebar widens as the pointer goes right; the bands below grow as it goes up.
        const float moved_by =
            drag.divider == Divider::Sidebar ? app.cursor_x - drag.start_x : drag.start_y - app.cursor_y;
        // The size is worked out from the start of the drag, not from the last move, so steps do
        // not add up errors. A terminal 200 high pressed at y 500 and dragged to y 470 asks for
        // 230.
        if (!app.set_divider_size(drag.divider, drag.start_size + moved_by))
            return Task::none();
        return apply_layout(app);
    }
    const auto* released = std::get_if<gui::mouse::ButtonReleased>(&event);
    const bool free_press = source == PointerSource::Free && std::holds_alternative<gui::mouse::ButtonPressed>(event);
    // A release of another button leaves the drag running.
    if (free_press || (released != nullptr && released->button == gui::MouseButton::Left)) {
        app.divider_drag.reset();
        save_studio_config(app);
    }
    return Task::none();
}

Task Handler::operator()(msg::DividerPressed m) {
    pressed(app, m.divider);
    return Task::none();
}

Task Handler::operator()(msg::DividerDoubleClicked m) {
    return double_clicked(app, m.divider);
}

Task Handler::operator()(msg::DividerNudged m) {
    return nudged(app, m.divider, m.step);
}

Task Handler::operator()(msg::CapturedPointer m) {
    // A running drag comes first; the file manager gets the captured pointer only when there is
    // none.
    if (auto dragged = drag_pointer(app, m.event, PointerSource::Captured))
        return std::move(*dragged);
    return file_manager_tab::captured_pointer(app, m.event);
}

} // namespace studio::app::dividers
