#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/key_map.hpp>
#include <studio/app/dividers.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/keyboard_owner.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/terminal/ops.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard/flow.hpp>

namespace studio::app {

namespace {

// The workbench's keys once nobody else has the keyboard: the studio's chords, F10, then the focused surface.
Task workbench_key(StudioApp& app, KeyboardOwner surface, const gui::keyboard::Event& event,
                   const chords::Command* chord) {
    const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event);
    if (press != nullptr) {
        // A studio-wide chord, the quit chord or a zoom chord: each is its message.
        if (chord != nullptr)
            return update(app, Message(chord->message));
        if (auto task = menu_bar::menu_key(app, *press))
            return std::move(*task);
    }
    switch (surface) {
    case KeyboardOwner::Terminal:
        // The terminal takes the presses; releases and modifier changes reach the editor.
        if (press != nullptr)
            return terminal::key(app, *press);
        break;
    case KeyboardOwner::FileManagerTab:
        // The central area shows the file manager: its keys go there, the tab strip's chords to the editor.
        return file_manager_tab::central_key(app, event);
    case KeyboardOwner::Sidebar:
    case KeyboardOwner::Document:
        if (press != nullptr) {
            if (sidebar::renames_on_f2(app, *press))
                return update(app, msg::ExplorerRename{});
            if (surface == KeyboardOwner::Sidebar && !press->modifiers.command())
                return sidebar::key(app, *press);
        }
        break;
    default:
        break;
    }
    if (auto routed = route_editor_key(app, event))
        return std::move(*routed);
    return Task::none();
}

// Escape gives up a field's edit; the field's own widget takes every other key it wants.
Task field_key(StudioApp& app, const gui::keyboard::Event& event, Message cancelled) {
    if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event);
        press && press->key.is_named(gui::NamedKey::Escape))
        return update(app, std::move(cancelled));
    return Task::none();
}

// The studio's command for a press, looked up once and only for the owners that let the studio's chords in.
const chords::Command* studio_chord(const gui::keyboard::KeyPressed* press) {
    return press == nullptr ? nullptr : chords::find(*press);
}

// Who holds which modifier is the keyboard's, not the owner's: the editor and the file manager each keep the
// latest set for their clicks, and a chord that someone else answered must not leave theirs stale.
Task modifiers_changed(StudioApp& app, const gui::keyboard::Event& event) {
    Task to_file_manager = file_manager_tab::event(app, gui::Event(event), false);
    if (!app.has_project())
        return to_file_manager;
    return Task::batch({std::move(to_file_manager), forward_editor(app, editor::app::msg::KeyEvent{event})});
}

Task route_window(StudioApp& app, const gui::window::Event& event);

} // namespace

Task route_key(StudioApp& app, const gui::keyboard::Event& event, KeyboardOwner owner) {
    if (std::holds_alternative<gui::keyboard::ModifiersChanged>(event))
        return modifiers_changed(app, event);
    const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event);
    switch (owner) {
    case KeyboardOwner::Dialog:
        // An open dialog is modal: it takes every key first; a zoom chord still zooms.
        if (press == nullptr)
            return Task::none();
        if (auto moved = dialogs::focus_key(app, *press))
            return std::move(*moved);
        if (auto message = dialogs::dialog_key(app, *press))
            return update(app, std::move(*message));
        if (const chords::Command* chord = studio_chord(press); chord && chord->scope == chords::Command::Scope::Zoom)
            return update(app, Message(chord->message));
        return Task::none();
    case KeyboardOwner::Menu:
        // The bar takes the keys that move through it; releases and modifier changes reach the editor.
        if (press != nullptr) {
            if (auto task = menu_bar::menu_key(app, *press))
                return std::move(*task);
            return Task::none();
        }
        return route_editor_key(app, event).value_or(Task::none());
    case KeyboardOwner::Wizard:
        // The wizard and its chooser are modal under the menu bar, which F10 still opens: Tab walks their
        // buttons (Enter and Space reach the focused one before this), Esc closes them, the quit chord still
        // quits (the chooser greets a first start, which must not trap the user), and other keys stay with them.
        if (press == nullptr)
            return Task::none();
        if (auto task = menu_bar::menu_key(app, *press))
            return std::move(*task);
        if (auto moved = wizard_flow::focus_key(app, *press))
            return std::move(*moved);
        if (press->key.is_named(gui::NamedKey::Escape))
            if (auto message = wizard_flow::close_message(app))
                return update(app, std::move(*message));
        if (const chords::Command* chord = studio_chord(press); chord && chord->scope == chords::Command::Scope::Quit)
            return update(app, msg::Quit{});
        return Task::none();
    case KeyboardOwner::TerminalRename:
        return field_key(app, event, msg::TerminalRenameCancelled{});
    case KeyboardOwner::TreeEdit:
        return field_key(app, event, msg::TreeEditCancelled{});
    case KeyboardOwner::Editor:
        // A prompt, dialog or menu of the editor keeps every key, the studio's chords included.
        return forward_editor(app, editor::app::msg::KeyEvent{event});
    case KeyboardOwner::FileManager:
        // Its questions (a name conflict, a dialog) keep their keys, but the quit chord quits the studio, which
        // asks the file manager about its transfers first: the file manager's own Quit would close only itself.
        if (const chords::Command* chord = studio_chord(press); chord && chord->scope == chords::Command::Scope::Quit)
            return update(app, msg::Quit{});
        return file_manager_tab::event(app, gui::Event(event), false);
    case KeyboardOwner::Terminal:
    case KeyboardOwner::FileManagerTab:
    case KeyboardOwner::Sidebar:
    case KeyboardOwner::Document:
        return workbench_key(app, owner, event, studio_chord(press));
    }
    return Task::none();
}

namespace {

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
    // Back from another program: what it changed on disk shows in the Explorer.
    if (std::holds_alternative<gui::window::Focused>(event))
        sidebar::refresh_explorer(app);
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
        return route_key(app, *keyboard, keyboard_owner(app));
    if (const auto* pointer = std::get_if<gui::mouse::Event>(&event)) {
        if (auto dragged = dividers::drag_pointer(app, *pointer, dividers::PointerSource::Free))
            return std::move(*dragged);
        // A drop's move is a job, batched with what the release does besides.
        std::optional<Task> dropped;
        if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(pointer);
            released && released->button == gui::MouseButton::Left && app.sidebar.drag)
            dropped = sidebar::pointer_released(app);
        // The terminal keeps the cursor place and the focus, and takes its selections and wheel.
        Task routed = Task::none();
        if (auto taken = terminal::pointer(app, *pointer))
            routed = std::move(*taken);
        else
            routed = route_pointer(app, *pointer);
        if (!dropped)
            return routed;
        return Task::batch({std::move(*dropped), std::move(routed)});
    }
    if (const auto* window = std::get_if<gui::window::Event>(&event))
        return route_window(app, *window);
    return Task::none();
}

} // namespace studio::app
