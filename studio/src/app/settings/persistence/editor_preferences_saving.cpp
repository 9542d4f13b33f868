/*
 * Watches the editor's live preferences and writes them over the preferences file on a background
 * job when they differ from the last ones asked. follow compares and queues, start hands the
 * queued preferences to a job, and written, called when that job answers, starts the next. One job
 * runs at a time, and preferences that change meanwhile replace whatever is waiting. Every write
 * carries a number from the shared Order, so an older one that arrives late is dropped.
 * take_final_write gives the quitting code one last write to run itself.
 */
#include <studio/app/settings/persistence/editor_preferences_saving.hpp>
#include <studio/app/studio_app.hpp>

#include <core/config/settings_file.hpp>
#include <core/theme/measure_cell.hpp>
#include <gui/embedded_fonts.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace studio::app::editor_preferences {

namespace {

using editor::config::EditorConfig;

EditorConfig live(const editor::app::EditorApp& editor) {
    EditorConfig config;
    editor::config::write_preferences(editor, config);
    return config;
}

// Compares the same eight fields that write copies. A field present in only one of the two would
// either change unnoticed or start saves that never store it.
bool same(const EditorConfig& a, const EditorConfig& b) {
    return a.font_size == b.font_size && a.keymap_profile == b.keymap_profile && a.theme == b.theme &&
           a.indent_width == b.indent_width && a.wrap == b.wrap && a.asm_extensions == b.asm_extensions &&
           a.basic_auto_line_numbers == b.basic_auto_line_numbers && a.help_page == b.help_page;
}

// The preferences over the file as it is now; a file that cannot be used is never replaced by defaults.
std::optional<std::string> write(const std::filesystem::path& file, const EditorConfig& preferences) {
    // Read again just before saving, so whatever else the file holds is kept and only the eight
    // preferences are replaced.
    auto loaded = core::config::load_from_reporting<EditorConfig>(file);
    if (loaded.reason)
        return fmt::format("Preferences not saved: config.json could not be used ({})", *loaded.reason);
    EditorConfig& stored = loaded.value;
    stored.font_size = preferences.font_size;
    stored.keymap_profile = preferences.keymap_profile;
    stored.theme = preferences.theme;
    stored.indent_width = preferences.indent_width;
    stored.wrap = preferences.wrap;
    stored.asm_extensions = preferences.asm_extensions;
    stored.basic_auto_line_numbers = preferences.basic_auto_line_numbers;
    stored.help_page = preferences.help_page;
    if (auto written = core::config::save_to(file, stored); !written)
        return fmt::format("Preferences not saved: {}", written.error().message);
    return std::nullopt;
}

std::optional<std::string> write_in_order(Order& order, std::uint64_t number, const std::filesystem::path& file,
                                          const EditorConfig& preferences) {
    // Held through the whole write, so two threads cannot read and replace the file at the same
    // time.
    std::lock_guard held(order.lock);
    // If the final write has number 5 and goes first, a job with number 4 finds 4 <= 5 and leaves
    // the file alone. Being dropped counts as no failure.
    if (number <= order.written)
        return std::nullopt;
    order.written = number;
    return write(file, preferences);
}

void warn_once(StudioApp& app, const std::optional<std::string>& failure) {
    // One flag covers all failures: after the first warning, later ones are not shown.
    if (!failure || app.editor.preferences_warned)
        return;
    app.editor.preferences_warned = true;
    app.editor.set_status(editor::app::Status::attention(*failure));
}

// While a job runs, the waiting preferences stay where they are; written calls this again and
// picks them up.
Task start(StudioApp& app) {
    State& state = app.editor_preferences_saves;
    if (state.job_running || !state.waiting)
        return Task::none();
    state.job_running = true;
    // The exchange empties waiting as it fills the job, and the number is drawn here, on the
    // caller's side, so numbers follow the order of asking and not the order in which jobs run.
    return gui::blocking(
        [order = state.order, number = ++state.order->asked, file = app.paths.editor_preferences,
         preferences = *std::exchange(state.waiting, std::nullopt)] {
            return write_in_order(*order, number, file, preferences);
        },
        [](std::optional<std::string> failure) { return Message(msg::EditorPreferencesWritten{std::move(failure)}); });
}

// Whether the preferences changed since the last save asked; the first look only takes them in.
bool changed(StudioApp& app) {
    State& state = app.editor_preferences_saves;
    EditorConfig now = live(app.editor);
    if (!state.asked) {
        state.asked = std::move(now);
        return false;
    }
    if (same(now, *state.asked))
        return false;
    // Records what was asked, not what was written: after a failed write the same preferences are
    // not tried again until one of them changes.
    state.asked = std::move(now);
    return true;
}

} // namespace

// An absent preference leaves the editor's own value as it is.
void give(editor::app::EditorApp& editor, const EditorConfig& preferences) {
    // The theme is left out; everything else as the editor takes its file.
    EditorConfig without_theme = preferences;
    without_theme.theme.reset();
    // The size is held to 8 to 40, so 72 becomes 40. The cell is measured from the font size and
    // has to be measured again with it.
    if (without_theme.font_size) {
        editor.font_size = std::clamp(*without_theme.font_size, 8.0f, 40.0f);
        editor.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), editor.font_size);
    }
    if (without_theme.keymap_profile)
        editor.keymap_profile = *without_theme.keymap_profile == editor::config::KeymapName::Vim
                                    ? editor::app::KeymapProfile::Vim
                                    : editor::app::KeymapProfile::Standard;
    // Held to 1 to 8: a stored 0 becomes 1 and 12 becomes 8.
    if (without_theme.indent_width)
        editor.indent_width = static_cast<std::size_t>(std::clamp<std::uint64_t>(*without_theme.indent_width, 1, 8));
    if (without_theme.wrap)
        editor.wrap = *without_theme.wrap;
    if (without_theme.asm_extensions && !without_theme.asm_extensions->empty())
        editor.syntax_rules.asm_extensions = *without_theme.asm_extensions;
    if (without_theme.basic_auto_line_numbers)
        editor.basic_auto_line_numbers = *without_theme.basic_auto_line_numbers;
    if (without_theme.help_page && editor::config::is_help_page_key(*without_theme.help_page))
        editor.help_page = *without_theme.help_page;
}

// Takes the present preferences as the baseline. Call it once the editor has its stored
// preferences, or taking those in would count as a change.
void started(StudioApp& app) {
    app.editor_preferences_saves.asked = live(app.editor);
}

Task follow(StudioApp& app) {
    State& state = app.editor_preferences_saves;
    // An empty path turns saving off.
    if (app.paths.editor_preferences.empty())
        return Task::none();
    if (changed(app))
        state.waiting = state.asked;
    return start(app);
}

Task written(StudioApp& app, const std::optional<std::string>& failure) {
    // Must come before start, which does nothing while a job is marked as running.
    app.editor_preferences_saves.job_running = false;
    warn_once(app, failure);
    return start(app);
}

std::function<std::optional<std::string>()> take_final_write(StudioApp& app) {
    State& state = app.editor_preferences_saves;
    if (app.paths.editor_preferences.empty())
        return {};
    if (changed(app))
        state.waiting = state.asked;
    // A running job is reason enough for a final write even with nothing new, since that job may
    // not have reached the file yet.
    if (!state.waiting && !state.job_running)
        return {};
    // After a running job's write, or instead of it should it not have started: the latest asked, numbered last.
    state.waiting.reset();
    return [order = state.order, number = ++state.order->asked, file = app.paths.editor_preferences,
            preferences = *state.asked] { return write_in_order(*order, number, file, preferences); };
}

} // namespace studio::app::editor_preferences
