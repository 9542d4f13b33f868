#include <studio/app/settings/persistence/quitting.hpp>

#include <studio/app/studio_app.hpp>
#include <studio/app/update.hpp>

#include <cstdio>

namespace studio::app::quitting {

namespace {

bool set_up_still_written(const StudioApp& app) {
    const auto& jobs = app.dialogs.machine_jobs;
    return app.dialogs.committing.has_value() || jobs.running || !jobs.waiting.empty();
}

// An Explorer folder attached or detached, or an entry file set, whose project file is still being written.
bool project_file_still_written(const StudioApp& app) {
    return app.sidebar.folder_edits.busy() || app.quitting.project_file_writes > 0;
}

// An Explorer entry still being created, renamed, moved or deleted.
bool explorer_still_changing(const StudioApp& app) {
    return app.sidebar.changes.busy();
}

} // namespace

Task finish(StudioApp& app) {
    if (set_up_still_written(app) || project_file_still_written(app) || explorer_still_changing(app)) {
        app.quitting.waiting = true;
        return Task::none();
    }
    app.quitting.waiting = false;
    save_studio_config(app);
    auto settings_left = settings_saving::take_final_write(app);
    auto preferences_left = editor_preferences::take_final_write(app);
    // The emulator and the tool's group are gone before the program is: nothing of a run or a build outlives
    // the studio. Their ends are waited for on the pool, before the last writes.
    auto run_left = app.run.stopping();
    auto build_left = app.build.stopping();
    if (!settings_left && !preferences_left && !run_left && !build_left)
        return Task(gui::exit());
    return gui::blocking(
        [run_left = std::move(run_left), build_left = std::move(build_left), settings_left = std::move(settings_left),
         preferences_left = std::move(preferences_left)] {
            msg::QuitWritten written;
            if (run_left)
                run_left();
            if (build_left)
                build_left();
            if (settings_left)
                if (auto saved = settings_left(); !saved)
                    written.failures.push_back(std::move(saved.error()));
            if (preferences_left)
                if (auto failure = preferences_left())
                    written.failures.push_back(std::move(*failure));
            return written;
        },
        [](msg::QuitWritten written) { return Message(std::move(written)); });
}

Task write_answered(StudioApp& app) {
    if (!app.quitting.waiting)
        return Task::none();
    // The window is going: a write that failed is said where it outlives it.
    if (app.notice && app.notice->tone == Tone::Failure)
        std::fprintf(stderr, "tamlore-corvana: %s\n", app.notice->text.c_str());
    return finish(app);
}

} // namespace studio::app::quitting
