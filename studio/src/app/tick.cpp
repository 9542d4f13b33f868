#include <studio/app/build_and_run/build_flow.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/search_in_files/ops.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/ops.hpp>
#include <studio/app/terminal/ops.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/services/file_effects.hpp>

#include <file_manager/app/app.hpp>

#include <editor/app/panes/drag_autoscroll.hpp>

#include <core/platform/services.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace studio::app {

namespace {

// A worker that ended without sending counts as a failure and frees its slot.
// Whether the worker's answer was taken.
bool drain_worker(StudioApp& app, std::optional<core::Receiver<WorkerResult>>& channel) {
    if (!channel)
        return false;
    auto received = channel->try_recv();
    if (!received && received.error() == core::RecvError::Empty)
        return false;
    channel.reset();
    if (!received)
        app.set_notice(notice_failure("the background task ended without a result"));
    else if (*received)
        app.set_notice(notice_good(std::move(**received)));
    else
        app.set_notice(notice_failure(std::move(received->error().sentence)));
    return true;
}

// A build or a disk image wrote files into the project: the Explorer and Source Control show them.
void follow_written_files(StudioApp& app) {
    sidebar::refresh_explorer(app);
    source_control::refresh(app);
}

void count_idle(StudioApp& app) {
    if (app.idle < std::numeric_limits<std::uint32_t>::max())
        ++app.idle;
}

Task poll_build(StudioApp& app) {
    if (!app.build.poll())
        return Task::none();
    app.diagnostic_cursor = 0;
    const bool failed = app.build.status() == build::BuildStatus::Failed;
    if (failed) {
        app.bottom_tab = BottomTab::Build;
        app.output_visible = true;
        save_studio_config(app);
        if (app.build.refused())
            build_flow::build_refused(app);
    }
    follow_written_files(app);
    const AfterBuild action = std::exchange(app.after_build, AfterBuild::Nothing);
    if (app.build.status() == build::BuildStatus::Succeeded) {
        if (action == AfterBuild::Run)
            return build_flow::run_artifact(app);
        if (action == AfterBuild::Image)
            build_flow::start_distribution_image(app);
    }
    return Task::none();
}

bool terminals_working(const StudioApp& app) {
    return std::ranges::any_of(app.terminals.sessions(), [](const auto& managed) {
        return managed.session.selecting || managed.session.git_tracker().query_in_flight();
    });
}

Task poll_terminals(StudioApp& app) {
    terminal::drain(app);
    return Task::none();
}

Task restore_markdown_scroll(StudioApp& app) {
    if (!std::exchange(app.restore_markdown_scroll, false))
        return Task::none();
    return app.editor.restore_active_markdown_scroll().map(
        [](editor::app::Message m) { return Message(msg::Editor{std::move(m)}); });
}

Task release_quit_shortcut(StudioApp&) {
    core::platform::release_menu_quit_shortcut();
    return Task::none();
}

// The editor moves a selection held at a pane's edge on every frame (the subscription's redraw while the drag
// lasts), not at the tick's slower pace; the tick only keeps itself fast meanwhile.
Task keep_editor_drag(StudioApp& app) {
    if (editor::app::drag_autoscroll_pending(app.editor))
        app.idle = 0;
    return Task::none();
}

bool run_working(const StudioApp& app) {
    const auto& fm = app.file_manager.app;
    return app.run.starting() || app.run.deploy_pending() || app.run.emulator_running() || app.file_gate.writing() ||
           (fm && file_manager_tab::working(*fm));
}

Task poll_run(StudioApp& app) {
    // A run the file manager handed over is said by its tab. Polled before the tab's tick and not after it,
    // its outcome always reaches the tab first: never the general notice below, then "Started" over it.
    app.run.poll();
    // The file manager's transfers move on, and approvals its workers wait for are answered.
    Task tab = file_manager_tab::tick(app);
    if (auto outcome = app.run.take_outcome())
        app.set_notice(*outcome ? notice_good(std::move(**outcome)) : notice_failure(std::move(outcome->error())));
    return tab;
}

Task poll_assets(StudioApp& app) {
    drain_worker(app, app.asset_result);
    return Task::none();
}

Task poll_image(StudioApp& app) {
    if (drain_worker(app, app.image_result))
        follow_written_files(app);
    return Task::none();
}

Task poll_git(StudioApp& app) {
    // The git service's answers, then the status read the Source Control tab makes now and then.
    source_control::tick(app);
    // A finished Discard or Pull lets editor saves under the repository through again.
    services::file_effects::sync_write_locks(app);
    return Task::none();
}

bool wizard_working(const StudioApp& app) {
    const auto& wizard = app.setup_wizard;
    return wizard.outside_install.has_value() || (wizard.wizard && wizard.wizard->install.has_value()) ||
           !wizard.emulators.empty();
}

Task poll_wizard(StudioApp& app) {
    wizard_flow::poll(app);
    return Task::none();
}

Task poll_machine(StudioApp& app) {
    if (auto report = build::machine::poll(app.machine))
        app.set_notice(std::move(*report));
    return Task::none();
}

Task poll_updates(StudioApp& app) {
    app.updates.poll();
    return Task::none();
}

Task poll_report(StudioApp& app) {
    if (app.report) {
        app.report->poll();
        if (app.report->gathering() || app.report->opening())
            app.idle = 0;
    }
    return Task::none();
}

Task poll_build_service(StudioApp& app) {
    if (app.build.status() == build::BuildStatus::Running)
        app.idle = 0;
    return poll_build(app);
}

// One row per thing the tick looks at, in the order it looks: whether work is under way there (the tick keeps
// running, fast, while any is) and the look itself. A service whose answer only the tick takes is in this table
// or its answer would wait for the next sign of activity.
struct Poll {
    bool (*working)(const StudioApp&);
    Task (*look)(StudioApp&);
};

constexpr bool never(const StudioApp&) {
    return false;
}

constexpr std::array polls{
    Poll{[](const StudioApp& app) { return app.restore_markdown_scroll; }, restore_markdown_scroll},
    Poll{never, release_quit_shortcut},
    Poll{terminals_working, poll_terminals},
    Poll{[](const StudioApp& app) { return editor::app::drag_autoscroll_pending(app.editor); }, keep_editor_drag},
    Poll{run_working, poll_run},
    Poll{[](const StudioApp& app) { return app.asset_result.has_value(); }, poll_assets},
    Poll{[](const StudioApp& app) { return app.image_result.has_value(); }, poll_image},
    Poll{[](const StudioApp& app) { return app.search.running.has_value(); }, search_in_files::poll},
    Poll{[](const StudioApp& app) { return app.git.busy(); }, poll_git},
    Poll{wizard_working, poll_wizard},
    Poll{[](const StudioApp& app) { return app.machine.running(); }, poll_machine},
    Poll{[](const StudioApp& app) { return app.updates.running(); }, poll_updates},
    Poll{[](const StudioApp& app) { return app.report.has_value(); }, poll_report},
    Poll{[](const StudioApp& app) {
             return app.build.status() == build::BuildStatus::Running || app.pending_build.has_value();
         },
         poll_build_service},
};

} // namespace

bool work_pending(const StudioApp& app) {
    return app.io->busy() || app.editor.io_pending() || polled_work_pending(app);
}

bool polled_work_pending(const StudioApp& app) {
    // The editor's highlighting is taken by the update's after-step at every tick.
    return app.editor.syntax_pending() || std::ranges::any_of(polls, [&](const Poll& p) { return p.working(app); });
}

Task tick(StudioApp& app) {
    std::vector<Task> tasks;
    count_idle(app);
    for (const Poll& poll : polls)
        tasks.push_back(poll.look(app));
    return Task::batch(std::move(tasks));
}

} // namespace studio::app
