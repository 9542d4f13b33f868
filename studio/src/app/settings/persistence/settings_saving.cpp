/*
 * Keeps changes to the studio's settings as functions and applies them to the settings file on a
 * background job, one job at a time. ask queues a change, start moves the queue to writing, and
 * written empties writing when the job answers. Until then both lists count as unwritten, and
 * apply_unwritten lays them over a config just read from the file.
 */
#include <studio/app/settings/persistence/settings_saving.hpp>
#include <studio/app/studio_app.hpp>
#include <studio/app/update.hpp>

#include <studio/app/settings/file/settings_file.hpp>

#include <algorithm>
#include <iterator>

namespace studio::app::settings_saving {

namespace {

// One change that applies them all in the order they were asked.
settings::Change all_of(std::vector<Change> changes) {
    return [changes = std::move(changes)](settings::StudioConfig& config) {
        for (const Change& change : changes)
            change.apply(config);
    };
}

std::vector<Change> unwritten(const State& state) {
    // What is being written was asked before what waits, so it goes first.
    std::vector<Change> all = state.writing;
    all.insert(all.end(), state.waiting.begin(), state.waiting.end());
    return all;
}

settings::Change everything_unwritten(const State& state) {
    return all_of(unwritten(state));
}

} // namespace

// Writes what is still unwritten on the destroying thread, with nobody left to tell of a failure.
State::~State() {
    if (path.empty() || (waiting.empty() && writing.empty()))
        return;
    (void)order->write(order->next(), path, everything_unwritten(*this));
}

void ask(StudioApp& app, Change change) {
    app.settings_saves.path = app.paths.settings;
    auto& waiting = app.settings_saves.waiting;
    // Only the last entry can be replaced. A fill, a clear and the same fill again stay three
    // entries, so the order around the clear holds.
    if (change.fill_of && !waiting.empty() && waiting.back().fill_of == change.fill_of) {
        waiting.back() = std::move(change);
        return;
    }
    waiting.push_back(std::move(change));
}

Task start(StudioApp& app) {
    State& state = app.settings_saves;
    if (state.job_running || state.waiting.empty())
        return Task::none();
    state.writing = std::exchange(state.waiting, {});
    state.job_running = true;
    return gui::blocking([order = state.order, number = state.order->next(), path = state.path,
                          change = all_of(state.writing)] { return order->write(number, path, change); },
                         [](std::expected<void, settings::SettingsError> outcome) {
                             return Message(msg::SettingsWritten{std::move(outcome)});
                         });
}

void written(StudioApp& app, const std::expected<void, settings::SettingsError>& outcome) {
    app.settings_saves.job_running = false;
    app.settings_saves.writing.clear();
    if (auto failure = settings::report_once(app.save_failure_reported, outcome))
        app.set_notice(notice_failure(std::move(*failure)));
}

// Takes the running job's changes along, as that job may be dropped. Should it have written
// already, they are applied a second time, so a change must give the same result twice.
std::function<std::expected<void, settings::SettingsError>()> take_final_write(StudioApp& app) {
    State& state = app.settings_saves;
    if (state.waiting.empty() && state.writing.empty())
        return {};
    // Written with a later number than the running job's, so that job, should it come later, is dropped.
    auto write = [order = state.order, number = state.order->next(), path = state.path,
                  change = everything_unwritten(state)] { return order->write(number, path, change); };
    // Emptied so the destructor does not write the same changes again.
    state.waiting.clear();
    state.writing.clear();
    return write;
}

void apply_unwritten(const StudioApp& app, settings::StudioConfig& config) {
    for (const Change& change : unwritten(app.settings_saves))
        change.apply(config);
}

} // namespace studio::app::settings_saving
