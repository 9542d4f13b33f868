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

#include <algorithm>
#include <limits>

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

} // namespace

bool work_pending(const StudioApp& app) {
    return app.io->busy() || app.editor.io_pending() || polled_work_pending(app);
}

bool polled_work_pending(const StudioApp& app) {
    const auto& wizard = app.setup_wizard;
    const auto& fm = app.file_manager.app;
    return app.editor.syntax_pending() || app.build.status() == build::BuildStatus::Running ||
           app.pending_build.has_value() || app.run.starting() || app.run.deploy_pending() ||
           app.run.emulator_running() || app.asset_result.has_value() || app.image_result.has_value() ||
           app.machine.running() || app.updates.running() || app.report.has_value() || app.search.running.has_value() ||
           app.git.busy() || app.file_gate.writing() || editor::app::drag_autoscroll_pending(app.editor) ||
           wizard.outside_install.has_value() || (wizard.wizard && wizard.wizard->install.has_value()) ||
           !wizard.emulators.empty() || (fm && file_manager_tab::working(*fm)) ||
           std::ranges::any_of(app.terminals.sessions(), [](const auto& managed) {
               return managed.session.selecting || managed.session.git_tracker().query_in_flight();
           });
}

Task tick(StudioApp& app) {
    std::vector<Task> tasks;
    count_idle(app);
    terminal::drain(app);
    tasks.push_back(search_in_files::poll(app));
    source_control::tick(app);
    wizard_flow::poll(app);
    // A run the file manager handed over is said by its tab. Polled before the tab's tick and not after it,
    // its outcome always reaches the tab first: never the general notice below, then "Started" over it.
    app.run.poll();
    // The file manager's transfers move on, and approvals its workers wait for are answered.
    tasks.push_back(file_manager_tab::tick(app));
    // A finished Discard or Pull lets editor saves under the repository through again.
    services::file_effects::sync_write_locks(app);

    if (auto outcome = app.run.take_outcome())
        app.set_notice(*outcome ? notice_good(std::move(**outcome)) : notice_failure(std::move(outcome->error())));
    drain_worker(app, app.asset_result);
    if (drain_worker(app, app.image_result))
        follow_written_files(app);

    if (auto report = build::machine::poll(app.machine))
        app.set_notice(std::move(*report));
    app.updates.poll();
    if (app.report) {
        app.report->poll();
        if (app.report->gathering() || app.report->opening())
            app.idle = 0;
    }

    if (app.build.status() == build::BuildStatus::Running)
        app.idle = 0;
    tasks.push_back(poll_build(app));
    return Task::batch(std::move(tasks));
}

} // namespace studio::app
