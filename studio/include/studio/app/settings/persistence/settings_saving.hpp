#pragma once

// The studio's settings are saved off the window's thread. An update asks for a save with the changes it
// wants (a fill of the live values taken at that moment, or another change); at the end of the update the
// changes asked so far go to one job on the toolkit's pool, which applies them in order under the file's
// lock and answers with `msg::SettingsWritten`. While a job runs, new changes wait for it, and a fill
// replaces the waiting fill of the same project (the latest state wins). Quitting writes what is left at once.

#include <studio/app/message.hpp>
#include <studio/app/settings/file/ordered_writes.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <gui/task.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <functional>

namespace studio::app {

struct StudioApp;
using Task = gui::Task<Message>;

namespace settings_saving {

struct Change {
    settings::Change apply;
    // For a fill of the live values: the project it writes ("" for none), so that a later fill of the same
    // project can take its place while it waits.
    std::optional<std::string> fill_of;
};

struct State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // A studio dropped without quitting (a test's, or one that failed to start) still writes what it asked.
    ~State();

    // The settings file of the changes asked.
    std::filesystem::path path;
    std::vector<Change> waiting;
    // The changes of the job on the pool, kept until it answers so that a read or the save at quit has them.
    std::vector<Change> writing;
    bool job_running = false;
    std::shared_ptr<settings::OrderedWrites> order = std::make_shared<settings::OrderedWrites>();
};

// Adds a change to the next save.
void ask(StudioApp& app, Change change);

// The save of what is waiting, when something is and no job runs.
Task start(StudioApp& app);

// A job's answer: a failure becomes a notice (once until a save succeeds again).
void written(StudioApp& app, const std::expected<void, settings::SettingsError>& outcome);

// Everything not yet written, as the work of the job that quitting waits for (it must not lose the last
// change); empty when nothing is left. The state holds nothing unwritten afterwards.
std::function<std::expected<void, settings::SettingsError>()> take_final_write(StudioApp& app);

// The stored settings as they will be once the changes not yet written are: a read of the file between an
// update and its save sees what the studio asked for.
void apply_unwritten(const StudioApp& app, settings::StudioConfig& config);

} // namespace settings_saving
} // namespace studio::app
