#include <studio/app/build_and_run/build_flow.hpp>
#include <studio/app/build_and_run/handler.hpp>
#include <studio/app/dialogs/handler.hpp>
#include <studio/app/dividers.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/file_manager_tab/handler.hpp>
#include <studio/app/keyboard_owner.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/settings/persistence/editor_preferences_saving.hpp>
#include <studio/app/settings/persistence/handler.hpp>
#include <studio/app/settings/persistence/settings_saving.hpp>
#include <studio/app/settings/persistence/setup_reads.hpp>
#include <studio/app/projects/handler.hpp>
#include <studio/app/projects/recent_checking.hpp>
#include <studio/app/search_in_files/handler.hpp>
#include <studio/app/search_in_files/ops.hpp>
#include <studio/app/sidebar/handler.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/handler.hpp>
#include <studio/app/source_control/ops.hpp>
#include <studio/app/terminal/handler.hpp>
#include <studio/app/terminal/ops.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/workbench/dock_header.hpp>
#include <studio/app/workbench/dock_view.hpp>

#include <editor/app/keys/key_owner.hpp>

#include <gui/paragraph.hpp>

#include <file_manager/app/message.hpp>

#include <core/overloaded.hpp>

#include <type_traits>

namespace studio::app {

namespace {

Task editor_task(editor::app::Task task) {
    return task.map([](editor::app::Message m) { return Message(msg::Editor{std::move(m)}); });
}

// A switch, close or quit waits for the embedded file manager to let go; a second one meanwhile is dropped.
Task request_transition(StudioApp& app, Transition transition) {
    if (app.pending_transition)
        return Task::none();
    app.pending_transition = transition;
    return file_manager_tab::transition(app);
}

// What the editor asks of its host, oldest first.
Task serve_host_requests(StudioApp& app) {
    std::vector<Task> tasks;
    for (auto& request : app.editor.take_host_requests()) {
        using namespace editor::app::host_request;
        if (std::holds_alternative<Quit>(request) || std::holds_alternative<CloseWindow>(request))
            tasks.push_back(request_transition(app, Transition::Quit));
        else if (auto* done = std::get_if<SaveAllFinished>(&request))
            tasks.push_back(build_flow::save_all_finished(app, done->token));
        else if (auto* failed = std::get_if<SaveAllFailed>(&request))
            build_flow::save_all_failed(app, failed->token, failed->message);
        else if (auto* definition = std::get_if<GoToDefinition>(&request))
            tasks.push_back(search_in_files::go_to_definition(app, definition->identifier));
        else if (auto* close = std::get_if<CloseHostTab>(&request); close && close->key == file_manager_tab::tab_key)
            tasks.push_back(request_transition(app, Transition::TabClosed));
        // The rest serve a standalone editor window.
    }
    return Task::batch(std::move(tasks));
}

// The editor's zoom command for a zoom step.
editor::app::Command zoom_command(msg::ZoomStep step) {
    using editor::app::Command;
    return step == msg::ZoomStep::Larger    ? Command::ZoomIn
           : step == msg::ZoomStep::Smaller ? Command::ZoomOut
                                            : Command::ResetZoom;
}

bool is_modifier_key(const gui::Key& key) {
    using gui::NamedKey;
    return key.is_named(NamedKey::Shift) || key.is_named(NamedKey::Control) || key.is_named(NamedKey::Alt) ||
           key.is_named(NamedKey::AltGraph) || key.is_named(NamedKey::Meta);
}

// What the window shows that a message meant to change nothing there could still change on the way: taken before
// the message and compared after it.
struct Shown {
    std::uint32_t idle = 0;
    std::optional<Notice> notice;
    std::optional<editor::app::Status> editor_status;
    ui::menu::MenuBarState menu_bar;
    Region focus = Region::Editor;
    bool wheel_gliding = false;
    std::uint64_t explorer_rows = 0;

    explicit Shown(const StudioApp& app)
        : idle(app.idle), notice(app.notice), editor_status(app.editor.status), menu_bar(app.menu_bar),
          focus(app.focus), wheel_gliding(app.editor.pending_wheel.has_value()),
          explorer_rows(sidebar::explorer_revision(app)) {}

    bool same(const StudioApp& app) const {
        const auto& status = app.editor.status;
        const bool same_status =
            status.has_value() == editor_status.has_value() &&
            (!status || (status->text == editor_status->text && status->tone == editor_status->tone));
        return app.notice == notice && same_status && app.menu_bar == menu_bar && app.focus == focus &&
               app.editor.pending_wheel.has_value() == wheel_gliding &&
               sidebar::explorer_revision(app) == explorer_rows;
    }
};

// Whether work is under way whose answer the message's update could take without a message of its own: for the
// tick, everything it polls; for any other message, the editor's highlighting, which the editor takes with any
// of its messages. (The answers of the editor's reads and writes, which every update takes, are seen coming.)
bool answer_could_come(const StudioApp& app, bool tick) {
    return tick ? polled_work_pending(app) : app.editor.syntax_pending();
}

// Messages that usually change nothing the window shows, while no work is under way whose answer their update
// could take: the tick, a key's release, a change of the modifiers held (the editor records them; the file
// manager draws the modifiers held, so not while it has the keys) and a modifier key pressed over the document,
// and the answers of the settings' writes.
bool may_change_nothing_shown(const StudioApp& app, const Message& message, const gui::keyboard::Event* keys,
                              std::optional<KeyboardOwner> owner) {
    const bool tick = std::holds_alternative<msg::Tick>(message);
    if (answer_could_come(app, tick))
        return false;
    if (tick || std::holds_alternative<msg::SettingsWritten>(message) ||
        std::holds_alternative<msg::EditorPreferencesWritten>(message))
        return true;
    if (keys == nullptr || !owner)
        return false;
    if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(keys)) {
        // A modifier key pressed on its own over the editor's document is only the start of a chord.
        if (!is_modifier_key(press->key) || owner != KeyboardOwner::Document)
            return false;
        const editor::app::KeyOwner editor_owner = editor::app::key_owner(app.editor);
        return editor_owner == editor::app::KeyOwner::Document || editor_owner == editor::app::KeyOwner::MarkdownPane;
    }
    return owner != KeyboardOwner::FileManager && owner != KeyboardOwner::FileManagerTab;
}

// The keyboard event a message carries from the window, or none.
const gui::keyboard::Event* keyboard_event_of(const Message& message) {
    const auto* event = std::get_if<msg::Event>(&message);
    return event != nullptr ? std::get_if<gui::keyboard::Event>(&event->event) : nullptr;
}

// Whether such a message left the window as it was: it asked for nothing, nothing the window shows changed and no
// work started; a tick saw no activity (`ticked_idle`: the count once the tick had polled, before the after-step
// counts the editor's reads and writes as activity) and leaves the tick's pace as it was.
bool changed_nothing_shown(const StudioApp& app, const Shown& before, bool tick, std::uint32_t ticked_idle,
                           const Task& task) {
    if (!task.is_none() || answer_could_come(app, tick) || !before.same(app))
        return false;
    return !tick || (ticked_idle == before.idle + 1 && ticked_idle < quiet_ticks && app.idle < quiet_ticks);
}

} // namespace

Task forward_editor(StudioApp& app, editor::app::Message message) {
    Task task = editor_task(editor::app::update(app.editor, std::move(message)));
    return Task::batch({std::move(task), serve_host_requests(app)});
}

Task shut_down(StudioApp& app) {
    return request_transition(app, Transition::Quit);
}

Task update(StudioApp& app, Message message) {
    const bool is_tick = std::holds_alternative<msg::Tick>(message);
    // Who has the keyboard is decided once for a key event, before anything it does changes that.
    const gui::keyboard::Event* keys = keyboard_event_of(message);
    std::optional<KeyboardOwner> owner;
    if (keys != nullptr)
        owner = keyboard_owner(app);
    std::optional<Shown> quiet;
    if (may_change_nothing_shown(app, message, keys, owner))
        quiet.emplace(app);
    std::vector<Task> tasks;
    // A key event is never held back by an open menu: it is how the menu is driven.
    tasks.push_back(keys != nullptr ? route_key(app, *keys, *owner) : update_inner(app, std::move(message)));
    const std::uint32_t ticked_idle = app.idle;
    tasks.push_back(editor_task(app.editor.settle_strip()));
    tasks.push_back(sidebar::sync(app));

    auto completions = app.io->drain(app.editor);
    if (is_tick) {
        for (auto& done : app.io->poll(app.editor))
            completions.push_back(std::move(done));
        app.editor.sync_syntax();
    }
    if (app.io->busy() || app.editor.io_pending() || app.editor.syntax_pending())
        app.idle = 0;

    bool saved = false;
    for (auto& completion : completions) {
        saved = saved || std::holds_alternative<editor::io::completion::Saved>(completion);
        tasks.push_back(forward_editor(app, editor::app::msg::HostIo{std::move(completion)}));
        for (auto& refused : app.io->drain(app.editor))
            tasks.push_back(forward_editor(app, editor::app::msg::HostIo{std::move(refused)}));
    }
    // A save changes what git sees: the Source Control tab reads the status again.
    if (saved)
        source_control::refresh(app);
    tasks.push_back(settle_editor(app));
    // Requests the handlers raised by calling the editor directly.
    tasks.push_back(serve_host_requests(app));
    // A File Manager tab restored with the editor's session gets its file manager on the first update.
    if (app.editor.host_tab_exists(std::string(file_manager_tab::tab_key)))
        tasks.push_back(file_manager_tab::ensure(app));
    file_manager_tab::geometry(app);
    tasks.push_back(file_manager_tab::follow_front(app));
    tasks.push_back(settings_saving::start(app));
    tasks.push_back(editor_preferences::follow(app));
    tasks.push_back(recent_checking::follow(app));
    tasks.push_back(setup_reads::follow(app));
    Task all = Task::batch(std::move(tasks));
    // The view is built again only when something it shows may have changed.
    if (quiet && completions.empty() && changed_nothing_shown(app, *quiet, is_tick, ticked_idle, all))
        return Task::unchanged();
    return all;
}

namespace {

// The update cycle's own messages, the input routing and the bottom dock; every other message goes to the
// handler of its feature.
struct WindowHandler {
    StudioApp& app;

    Task operator()(msg::Editor m) {
        // A press on the tab strip gives the editor the keyboard, as a press on its text does.
        if (std::holds_alternative<editor::app::msg::TabPressed>(m.message) ||
            std::holds_alternative<editor::app::msg::GroupPressed>(m.message)) {
            app.focus = Region::Editor;
            terminal::show_cursor(app);
        }
        return forward_editor(app, std::move(m.message));
    }
    Task operator()(msg::Tick) { return tick(app); }
    Task operator()(msg::Quit) {
        if (app.editor.has_unsaved_changes()) {
            app.editor.prompt = editor::app::prompt::Quit{true};
            return Task::none();
        }
        return editor_task(app.editor.exit_saving(true));
    }
    Task operator()(msg::Noop) { return Task::none(); }
    Task operator()(msg::Event m) { return route_event(app, m.event); }
    Task operator()(msg::Cancel) { return cancel(app); }
    Task operator()(msg::FocusRegion m) {
        app.focus = m.region;
        if (m.region != Region::Terminal)
            terminal::show_cursor(app);
        if (m.region == Region::Terminal && !app.terminal_visible) {
            app.terminal_visible = true;
            save_studio_config(app);
        }
        return Task::none();
    }
    Task operator()(msg::Zoom m) { return forward_editor(app, editor::app::msg::MenuCommand{zoom_command(m.step)}); }
    Task operator()(msg::DockToggled) {
        app.output_visible = !app.output_visible;
        save_studio_config(app);
        return Task::none();
    }
    Task operator()(msg::DockTabSelected m) {
        app.bottom_tab = m.tab;
        app.output_visible = true;
        save_studio_config(app);
        if (m.tab == BottomTab::SourceControl)
            source_control::refresh(app);
        // A narrow header shows part of its tabs: the chosen one is brought into sight. Without a window there is
        // no header to scroll.
        if (!gui::can_lay_out_text())
            return Task::none();
        const float s = geometry::chrome_scale(app.font_size);
        const auto header = workbench::dock_header_content(app);
        const auto room = view::dock::header_room(
            app.window_width, s, view::dock::machine_strip_width(s, header.machine_label, header.machine_cells),
            header.offer.value_or(std::string()));
        if (!room.tabs_shown)
            return Task::none();
        const float along = view::dock::tab_scroll_fraction(room, static_cast<view::dock::Tab>(m.tab));
        return Task(gui::snap_to(gui::Id(view::dock::dock_tabs_id), gui::RelativeOffset{.x = along, .y = {}}));
    }
    Task operator()(msg::Wizard m) { return wizard_flow::update(app, std::move(m.message)); }
};

} // namespace

Task update_inner(StudioApp& app, Message message) {
    if (menu_bar::swallowed_by_menu(app, message))
        return Task::none();
    // Each message has exactly one arm among these: a message without one does not compile.
    return core::visit(core::Overloaded{WindowHandler{app}, sidebar::Handler{app}, terminal::Handler{app},
                                        source_control::Handler{app}, dividers::Handler{app}, projects::Handler{app},
                                        dialogs::Handler{app}, build_and_run::Handler{app},
                                        search_in_files::Handler{app}, menu_bar::Handler{app},
                                        file_manager_tab::Handler{app}, persistence::Handler{app}},
                       std::move(message));
}

} // namespace studio::app
