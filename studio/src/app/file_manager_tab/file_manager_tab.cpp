#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/key_map.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/quitting.hpp>
#include <studio/app/update.hpp>
#include <studio/services/file_effects.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/session.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <core/config/paths.hpp>

#include <run/deploy_command.hpp>
#include <run/text.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

namespace studio::app::file_manager_tab {

namespace fs = std::filesystem;
namespace fm = ::file_manager::app;

void AppDeleter::operator()(fm::App* app) const {
    delete app;
}

namespace {

Task wrapped(std::uint64_t instance, fm::Task task) {
    return task.map([instance](fm::Message message) {
        return Message(msg::FileManager{instance, std::make_shared<const fm::Message>(std::move(message))});
    });
}

Task editor_tasks(editor::app::Task task) {
    return task.map([](editor::app::Message m) { return Message(msg::Editor{std::move(m)}); });
}

services::gate::Changes changes_of(const ::file_manager::PathsChanged& paths) {
    services::gate::Changes changes;
    changes.created = paths.created;
    const std::size_t moved = std::min(paths.moved_from.size(), paths.moved_to.size());
    for (std::size_t i = 0; i < moved; ++i)
        changes.moved.emplace_back(paths.moved_from[i], paths.moved_to[i]);
    changes.removed = paths.removed;
    changes.written = paths.written;
    return changes;
}

services::gate::Operation operation_of(const ::file_manager::FilesystemOperation& operation) {
    return {operation.source, operation.target, static_cast<services::gate::OperationKind>(operation.action)};
}

// The interface scale of a text size, as the editor's tab strip uses it.
float scale_of(float text_size) {
    const float ratio = text_size / 15.0f;
    return ratio <= 1.0f ? ratio : 1.0f + (ratio - 1.0f) / 2.0f;
}

// What the run service says when an emulator already running picked the program up, and what the file manager's
// run says instead.
std::optional<std::pair<std::string, std::string>> picked_up(const ::run::RunPlan& plan) {
    const auto* deploy = std::get_if<::run::RunPlan::EmulatorDeploy>(&plan.value);
    if (!deploy)
        return std::nullopt;
    const auto name = ::run::file_name_of(deploy->artifact);
    if (!name)
        return std::nullopt;
    const std::string copied = ::run::text::lossy_path(std::filesystem::path(deploy->deploy_dir) / *name);
    const auto program = ::run::file_name_of(deploy->process.program);
    const std::string emulator = program ? ::run::text::lossy(*program) : deploy->process.program;
    return std::pair{fmt::format("{} picked up {}", emulator, copied),
                     fmt::format("deployed {} — {} already running; deployd notified", copied, emulator)};
}

// Once the run service has started a run the file manager handed over: its failure, the pick-up by an emulator
// already running, or with a label what was started, and the Build tab.
void run_settled(StudioApp& app) {
    auto& launched = app.file_manager.run_launched;
    if (!launched)
        return;
    app.run.poll();
    if (app.run.starting()) {
        app.idle = 0;
        return;
    }
    const State::RunLaunched run = std::move(*launched);
    launched.reset();
    const auto& outcome = app.run.outcome();
    if (outcome && !*outcome) {
        app.set_notice(notice_failure(std::move(app.run.take_outcome()->error())));
        return;
    }
    if (outcome && run.picked_up && **outcome == run.picked_up->first) {
        app.run.take_outcome();
        app.set_notice(notice_good(run.picked_up->second));
    } else if (run.label) {
        app.set_notice(
            notice_good(run.deploy ? fmt::format("Sending {}…", *run.label) : fmt::format("Started {}", *run.label)));
    }
    if (run.label) {
        app.output_visible = true;
        app.bottom_tab = BottomTab::Build;
    }
}

Task serve(StudioApp& app, fm::HostRequest request) {
    return std::visit(
        [&](auto& r) -> Task {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, fm::host::PathsChanged>) {
                return services::file_effects::apply(app, changes_of(r.paths));
            } else if constexpr (std::is_same_v<R, fm::host::OpenInEditor>) {
                app.editor.open_file_in_new_tab(r.path.string());
                app.focus = Region::Editor;
                return Task::none();
            } else if constexpr (std::is_same_v<R, fm::host::RunPlan>) {
                execute_run_plan(app, r.plan, r.label.empty() ? std::nullopt : std::optional(r.label));
                return Task::none();
            } else if constexpr (std::is_same_v<R, fm::host::OpenMachineSettings>) {
                // Opening clears the focus; the file manager's own request sets it after.
                Task task = dialogs::open_settings(app, dialogs::Page::Machine);
                app.dialogs.file_manager_focus = r.id;
                return task;
            } else if constexpr (std::is_same_v<R, fm::host::CloseCancelled>) {
                app.pending_transition.reset();
                app.switch_to.reset();
                return Task::none();
            } else if constexpr (std::is_same_v<R, fm::host::Approve>) {
                // The file manager's worker waits for the verdict; the identities it needs come from the pool.
                auto asking = services::file_effects::approve(app, r.number, operation_of(r.operation));
                if (asking)
                    return std::move(*asking);
                if (app.file_manager.app)
                    app.file_manager.app->answer_filesystem(r.number,
                                                            std::unexpected(std::move(asking.error().sentence)));
                return Task::none();
            } else if constexpr (std::is_same_v<R, fm::host::Release>) {
                return services::file_effects::release(app, r.number, changes_of(r.paths));
            } else {
                static_assert(std::is_same_v<R, fm::host::CloseFinished>);
                return resume(app);
            }
        },
        request);
}

} // namespace

Task ensure(StudioApp& app) {
    auto& slot = app.file_manager;
    if (slot.app || !app.has_project())
        return Task::none();
    // The panes show at once; the file manager's jobs find what the two folders are (asking a network mount
    // could hang) and read its settings.
    const auto home = core::config::home_dir();
    auto built = fm::App::embedded(app.project->root, home ? *home : app.project->root);
    slot.app.reset(new fm::App(std::move(built.app)));
    slot.app->adopt_theme(app.theme);
    // The studio's own chords come first while the tab is in front; the bar is the studio's, so the file
    // manager's chord that hides its bar does nothing here either.
    slot.app->host_chord = [](std::string_view chord) { return chords::takes(chord) || chord == "⇧⌘M"; };
    std::vector<Task> tasks;
    tasks.push_back(wrapped(slot.instance, std::move(built.task)));
    if (app.file_manager_session) {
        // A record that does not read is left alone: the panes keep their starting places.
        if (auto session = fm::session_from_value(*app.file_manager_session))
            tasks.push_back(wrapped(slot.instance, slot.app->restore_session(*session)));
    }
    geometry(app);
    return Task::batch(std::move(tasks));
}

Task open(StudioApp& app) {
    Task created = ensure(app);
    if (!app.file_manager.app)
        return created;
    app.focus = Region::Editor;
    Task tab = editor_tasks(app.editor.open_or_activate_host_tab(std::string(tab_key), std::string(tab_title)));
    geometry(app);
    return Task::batch({std::move(created), std::move(tab)});
}

bool active(const StudioApp& app) {
    const auto key = app.editor.active_host_tab();
    return key && *key == tab_key;
}

Task follow_front(StudioApp& app) {
    auto& slot = app.file_manager;
    const bool in_front = slot.app && active(app);
    const bool came_to_front = in_front && !slot.in_front;
    slot.in_front = in_front;
    if (!came_to_front)
        return Task::none();
    std::vector<Task> tasks;
    for (const auto side : {::file_manager::PaneId::Left, ::file_manager::PaneId::Right}) {
        const auto& pane = slot.app->pane(side);
        const auto kind = pane.location.kind;
        const bool remote =
            kind == ::file_manager::LocationKind::RemoteMount || kind == ::file_manager::LocationKind::RetroTarget;
        // A pane still waiting for its first listing gets it anyway.
        if (remote && std::holds_alternative<::file_manager::ListingReady>(pane.status))
            tasks.push_back(wrapped(slot.instance, slot.app->reload(side)));
    }
    return Task::batch(std::move(tasks));
}

bool working(const fm::App& fm_app) {
    return fm_app.queue.has_active() || fm_app.queue.waiting_count() > 0 || fm_app.operations_in_flight > 0;
}

bool owns_keyboard(const StudioApp& app) {
    const fm::App* fm_app = app.file_manager.app.get();
    if (!fm_app)
        return false;
    return fm_app->close_prompt.prompt || fm_app->dialog || fm_app->picker || fm_app->context_menu ||
           fm_app->card != fm::Card::None || fm_app->disconnect || fm_app->queue.prompt().has_value();
}

Task event(StudioApp& app, const gui::Event& event, bool captured) {
    auto& slot = app.file_manager;
    if (!slot.app)
        return Task::none();
    // The file manager turns the event into its own messages (keys, pointer moves, releases) itself.
    Task task = wrapped(slot.instance, slot.app->update(fm::msg::Event{event, captured}));
    return Task::batch({std::move(task), drain(app)});
}

Task forward(StudioApp& app, std::uint64_t instance, fm::Message message) {
    auto& slot = app.file_manager;
    if (instance != slot.instance)
        return Task::none();
    if (!slot.app)
        return drain(app);
    Task task = wrapped(instance, slot.app->update(std::move(message)));
    return Task::batch({std::move(task), drain(app)});
}

Task drain(StudioApp& app) {
    std::vector<Task> tasks;
    while (app.file_manager.app) {
        auto request = app.file_manager.app->take_host_request();
        if (!request)
            break;
        tasks.push_back(serve(app, std::move(*request)));
    }
    return Task::batch(std::move(tasks));
}

Task approval_resolved(StudioApp& app, const msg::ApprovalResolved& resolved) {
    // An earlier file manager's request: its worker went with it.
    if (!resolved.asked || resolved.instance != app.file_manager.instance || !app.file_manager.app)
        return Task::none();
    auto verdict = services::file_effects::decide(app, *resolved.asked);
    app.file_manager.app->answer_filesystem(resolved.asked->id, std::move(verdict));
    return drain(app);
}

Task written_resolved(StudioApp& app, const msg::WrittenResolved& resolved) {
    if (resolved.resolved && resolved.instance == app.file_manager.instance)
        services::file_effects::written_resolved(app, *resolved.resolved);
    return Task::none();
}

Task tick(StudioApp& app) {
    run_settled(app);
    auto& slot = app.file_manager;
    if (!slot.app)
        return Task::none();
    // The queue moves on through the file manager's own subscription; the studio keeps its tick lively meanwhile,
    // as it does while a dialog's operation runs: the tick serves the approvals their workers wait for.
    if (working(*slot.app))
        app.idle = 0;
    return drain(app);
}

void execute_run_plan(StudioApp& app, const ::run::RunPlan& plan, std::optional<std::string> label) {
    app.file_manager.run_launched = State::RunLaunched{
        std::move(label), std::holds_alternative<::run::RunPlan::Deploy>(plan.value), picked_up(plan)};
    app.run.launch(plan);
    app.idle = 0;
    // A start refused at once (no thread for it) is said at once.
    run_settled(app);
}

Task transition(StudioApp& app) {
    if (!app.pending_transition)
        return Task::none();
    if (*app.pending_transition == Transition::Quit)
        app.file_manager.quit_snapshot = app.editor.unsaved_changes();
    if (!app.file_manager.app || !app.file_manager.app->request_close())
        return resume(app);
    // The file manager asks about its transfers, or waits for approved operations: its tab shows why.
    return editor_tasks(app.editor.open_or_activate_host_tab(std::string(tab_key), std::string(tab_title)));
}

Task resume(StudioApp& app) {
    const auto parked = app.pending_transition;
    if (!parked)
        return Task::none();
    app.pending_transition.reset();
    switch (*parked) {
    case Transition::TabClosed:
        if (app.file_manager.app)
            app.file_manager_session = fm::session_value(app.file_manager.app->capture_session());
        return editor_tasks(app.editor.complete_host_tab_close(std::string(tab_key)));
    case Transition::SwitchProject:
    case Transition::CloseProject:
        return project_ops::finish_transition(app, *parked);
    case Transition::Quit: {
        auto snapshot = std::move(app.file_manager.quit_snapshot);
        app.file_manager.quit_snapshot.clear();
        if (app.editor.pending_writes.empty() && app.editor.unsaved_changes() == snapshot)
            return quitting::finish(app);
        // Something changed while the file manager closed: the editor asks about its documents again.
        return update_inner(app, msg::Quit{});
    }
    }
    return Task::none();
}

void restore(StudioApp& app) {
    auto& slot = app.file_manager;
    slot.app.reset();
    slot.quit_snapshot.clear();
    ++slot.instance;
    app.file_gate.reset();
    services::file_effects::sync_write_locks(app);
}

void geometry(StudioApp& app) {
    fm::App* fm_app = app.file_manager.app.get();
    if (!fm_app)
        return;
    // The panes fill the editor area below the tab strip, from the same layout the view draws. On a host page the
    // strip's row is its tabs' 28.8 high, with nothing between it and the page (a document's panes have a gap of
    // their own, which the page has not).
    const geometry::Rect area = app.layout().editor();
    const float e = scale_of(app.editor.font_size);
    const float strip = 28.8f * e;
    fm_app->window_bounds = {area.x, area.y + strip, std::max(area.width, 0.0f), std::max(area.height - strip, 0.0f)};
    fm_app->window_size = {app.window_width, app.window_height};
}

bool over_panes(const StudioApp& app, float x, float y) {
    const fm::App* fm_app = app.file_manager.app.get();
    if (!fm_app)
        return false;
    const auto& b = fm_app->window_bounds;
    return x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height;
}

std::optional<core::json::Value> session_to_save(const StudioApp& app) {
    if (app.file_manager.app)
        return fm::session_value(app.file_manager.app->capture_session());
    return app.file_manager_session;
}

} // namespace studio::app::file_manager_tab
