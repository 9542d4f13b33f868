/*
 * Passes the answers of finished background jobs to the code that asked for them. Most of that
 * ends there, but the preferences answer can start another save, and the quit answer prints its
 * failures and closes the program.
 */
#include <studio/app/settings/persistence/editor_preferences_saving.hpp>
#include <studio/app/settings/persistence/handler.hpp>
#include <studio/app/settings/persistence/settings_saving.hpp>
#include <studio/app/settings/persistence/setup_reads.hpp>

#include <cstdio>

namespace studio::app::persistence {

Task Handler::operator()(msg::SettingsWritten m) {
    settings_saving::written(app, m.outcome);
    return Task::none();
}

// The returned task has to be passed on: it carries the save that waited while this one ran.
Task Handler::operator()(msg::EditorPreferencesWritten m) {
    return editor_preferences::written(app, m.failure);
}

Task Handler::operator()(msg::SetupRead m) {
    setup_reads::answered(app, m.number, std::move(m.setup));
    return Task::none();
}

Task Handler::operator()(msg::QuitWritten m) {
    // The window is going: what could not be saved is said where it outlives it.
    for (const auto& failure : m.failures)
        std::fprintf(stderr, "tamlore-corvana: %s\n", failure.c_str());
    return Task(gui::exit());
}

} // namespace studio::app::persistence
