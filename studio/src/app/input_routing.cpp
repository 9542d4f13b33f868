#include <studio/app/sidebar.hpp>
#include <studio/app/chords.hpp>
#include <studio/app/dividers.hpp>
#include <studio/app/editor_host.hpp>
#include <studio/app/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/terminal_ops.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard_flow.hpp>

namespace studio::app {

namespace {

Task route_key(StudioApp& app, const gui::keyboard::Event& event) {
    if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event)) {
        // The studio's chord for this press, looked up once in the key map built from the registry.
        const chords::Command* chord = chords::find(*press);
        // An open dialog is modal: it takes every key first.
        if (auto moved = dialogs::focus_key(app, *press))
            return std::move(*moved);
        if (auto message = dialogs::dialog_key(app, *press))
            return update(app, std::move(*message));
        // The menu bar, once armed or opened, takes the keys that move through it.
        if (auto task = menu_bar::menu_key(app, *press))
            return std::move(*task);
        // The set-up wizard and its chooser are modal as well, under the menu bar: Tab walks their buttons
        // (Enter and Space reach the focused one before this), Esc closes them, the quit chord still quits (the
        // chooser greets a first start, which must not trap the user), and other keys stay with them.
        if (wizard_flow::any_open(app)) {
            if (auto moved = wizard_flow::focus_key(app, *press))
                return std::move(*moved);
            if (press->key.is_named(gui::NamedKey::Escape))
                if (auto message = wizard_flow::close_message(app))
                    return update(app, std::move(*message));
            if (chord != nullptr && chord->scope == chords::Command::Scope::Quit)
                return update(app, msg::Quit{});
            return Task::none();
        }
        // A prompt, dialog or menu of the editor keeps every key, the studio's chords included.
        if (editor_owns_keyboard(app))
            return forward_editor(app, editor::app::msg::KeyEvent{event});
        // A studio-wide chord, the quit chord or a zoom chord: each is its message.
        if (chord != nullptr)
            return update(app, Message(chord->message));
        if (app.focus == Region::Terminal && surface_owns_keyboard(app))
            return terminal::key(app, *press);
    }
    // The central area shows the file manager: its keys go there, the tab strip's chords to the editor.
    if (app.focus == Region::Editor && file_manager_tab::active(app) && !editor_owns_keyboard(app))
        return file_manager_tab::central_key(app, event);
    if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event)) {
        if (sidebar::renames_on_f2(app, *press))
            return update(app, msg::ExplorerRename{});
        if (app.focus == Region::Sidebar && !press->modifiers.command())
            return sidebar::key(app, *press);
    }
    if (auto routed = route_editor_key(app, event))
        return std::move(*routed);
    return Task::none();
}

Task route_window(StudioApp& app, const gui::window::Event& event) {
    if (const auto* resized = std::get_if<gui::window::Resized>(&event)) {
        app.window_width = static_cast<float>(resized->size.width());
        app.window_height = static_cast<float>(resized->size.height());
        reclamp_regions(app);
        terminal::sync_terminal_size(app);
        // The editor hears of its own region, not the window's, in the after-step.
        return Task::none();
    }
    if (std::holds_alternative<gui::window::Unfocused>(event))
        save_studio_config(app);
    if (std::holds_alternative<gui::window::CloseRequested>(event) && !app.has_project())
        return shut_down(app);
    // With a project the editor checks its unsaved changes before a close.
    if (app.has_project())
        return forward_editor(app, editor::app::msg::WindowEvent{event});
    return Task::none();
}

} // namespace

Task route_event(StudioApp& app, const gui::Event& event) {
    if (const auto* keyboard = std::get_if<gui::keyboard::Event>(&event))
        return route_key(app, *keyboard);
    if (const auto* pointer = std::get_if<gui::mouse::Event>(&event)) {
        if (auto dragged = dividers::drag_pointer(app, *pointer, dividers::PointerSource::Free))
            return std::move(*dragged);
        if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(pointer);
            released && released->button == gui::MouseButton::Left)
            sidebar::pointer_released(app);
        // The terminal keeps the cursor place and the focus, and takes its selections and wheel.
        if (auto taken = terminal::pointer(app, *pointer))
            return std::move(*taken);
        return route_pointer(app, *pointer);
    }
    if (const auto* window = std::get_if<gui::window::Event>(&event))
        return route_window(app, *window);
    return Task::none();
}

} // namespace studio::app
