#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>

namespace studio::app {

namespace {

Task to_editor(StudioApp& app, const gui::keyboard::Event& event) {
    return forward_editor(app, editor::app::msg::KeyEvent{event});
}

// The editor's panes report the pointer themselves; what reaches it here is in its region's coordinates.
gui::mouse::Event relative_to_editor(const StudioApp& app, const gui::mouse::Event& event) {
    const auto* moved = std::get_if<gui::mouse::CursorMoved>(&event);
    if (moved == nullptr)
        return event;
    const geometry::Rect region = app.layout().editor();
    return gui::mouse::CursorMoved{moved->position - QPointF(region.x, region.y)};
}

} // namespace

bool editor_owns_keyboard(const StudioApp& app) {
    return app.has_project() && app.editor.owns_keyboard();
}

std::optional<Task> route_editor_key(StudioApp& app, const gui::keyboard::Event& event) {
    if (!app.has_project())
        return std::nullopt;
    const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event);
    // Over the studio's start page only the editor's chords (tabs, open, close) reach it: typing there would
    // fill the start page tab's hidden empty document.
    if (press != nullptr && app.editor.is_start_page_active() && !press->modifiers.command())
        return std::nullopt;
    switch (app.focus) {
    case Region::Editor:
        return to_editor(app, event);
    case Region::Sidebar:
        // The editor's chords work from the sidebar too.
        if (press != nullptr && press->modifiers.command())
            return to_editor(app, event);
        return std::nullopt;
    case Region::Terminal:
        return std::nullopt;
    }
    return std::nullopt;
}

Task route_pointer(StudioApp& app, const gui::mouse::Event& event) {
    if (!app.has_project())
        return Task::none();
    // Over the file manager's tab the pointer is the file manager's; the tab strip above it stays the editor's.
    if (file_manager_tab::active(app) && file_manager_tab::over_panes(app, app.cursor_x, app.cursor_y))
        return file_manager_tab::event(app, gui::Event(event), false);
    if (std::holds_alternative<gui::mouse::WheelScrolled>(event) &&
        !app.layout().over_editor(app.cursor_x, app.cursor_y))
        return Task::none();
    return forward_editor(app, editor::app::msg::MouseEvent{relative_to_editor(app, event)});
}

} // namespace studio::app
