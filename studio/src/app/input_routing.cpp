#include <studio/app/chords.hpp>
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/terminal_ops.hpp>
#include <studio/app/update.hpp>

namespace studio::app {

namespace {

Task route_key(StudioApp& app, const gui::keyboard::KeyPressed& press) {
    if (auto message = dialogs::dialog_key(app, press))
        return update(app, std::move(*message));
    if (auto message = chords::reserved_global(press))
        return update(app, std::move(*message));
    if (chords::quit_chord(press))
        return update(app, msg::Quit{});
    if (auto step = chords::zoom_step(press))
        return update(app, msg::Zoom{*step});
    if (app.focus == Region::Terminal && surface_owns_keyboard(app))
        return terminal::key(app, press);
    return Task::none();
}

Task route_window(StudioApp& app, const gui::window::Event& event) {
    if (const auto* resized = std::get_if<gui::window::Resized>(&event)) {
        app.window_width = static_cast<float>(resized->size.width());
        app.window_height = static_cast<float>(resized->size.height());
        terminal::sync_terminal_size(app);
        return Task::none();
    }
    if (std::holds_alternative<gui::window::Unfocused>(event)) {
        save_studio_config(app);
        return Task::none();
    }
    if (std::holds_alternative<gui::window::CloseRequested>(event)) {
        // With a project the editor checks its unsaved changes first.
        if (app.project)
            return update(app, msg::Quit{});
        return shut_down(app);
    }
    return Task::none();
}

} // namespace

Task route_event(StudioApp& app, const gui::Event& event) {
    if (const auto* keyboard = std::get_if<gui::keyboard::Event>(&event)) {
        if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(keyboard))
            return route_key(app, *press);
        return Task::none();
    }
    if (const auto* window = std::get_if<gui::window::Event>(&event))
        return route_window(app, *window);
    if (const auto* mouse = std::get_if<gui::mouse::Event>(&event))
        if (auto taken = terminal::pointer(app, *mouse))
            return std::move(*taken);
    return Task::none();
}

} // namespace studio::app
