#pragma once

// The embedded editor's preferences (text size, key map, indentation, wrapping and the rest of its own file)
// are saved by a job on the toolkit's pool, never by the update: the studio's editors read the file but leave
// the saving to the studio. At the end of every update the live preferences are compared with the last ones
// asked to be saved, and a change goes to one job; changes made while it runs wait, the latest wins, and
// quitting writes what is left at once.

#include <studio/app/message.hpp>

#include <editor/settings/preferences.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <functional>

namespace studio::app {

struct StudioApp;
using Task = gui::Task<Message>;

namespace editor_preferences {

// Writes numbered in the order they were asked; one that comes after a later one is dropped.
struct Order {
    std::mutex lock;
    std::uint64_t asked = 0;
    std::uint64_t written = 0;
};

struct State {
    // The preferences last asked to be saved (at first, those the editor started with), and the ones waiting
    // for the running job.
    std::optional<editor::config::EditorConfig> asked;
    std::optional<editor::config::EditorConfig> waiting;
    bool job_running = false;
    std::shared_ptr<Order> order = std::make_shared<Order>();
};

// Takes in the preferences the studio started with: what the file already holds.
void started(StudioApp& app);

// At the end of an update: a job for the preferences changed since the last save asked, when none runs.
Task follow(StudioApp& app);

// A job's answer: a failure is said once on the editor's status line; what waited goes next.
Task written(StudioApp& app, const std::optional<std::string>& failure);

// What waits, as the work of the job that quitting waits for: the failure sentence, when it fails. Empty
// when nothing waits.
std::function<std::optional<std::string>()> take_final_write(StudioApp& app);

// Gives an editor preferences taken earlier, all but the theme, which the studio sets itself (the editor's own
// way would load it from the configuration folder).
void give(editor::app::EditorApp& editor, const editor::config::EditorConfig& preferences);

} // namespace editor_preferences
} // namespace studio::app
