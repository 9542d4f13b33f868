/*
 * Reads and updates the studio's settings file. An update is a cycle of lock, load, change and
 * save in update_at, which returns a SettingsError with a ready sentence if a step fails; the
 * small functions at the end are edits to the loaded config.
 */
#include <studio/app/settings/file/settings_file.hpp>

#include <core/utf8.hpp>
#include <run/setup/setup_file.hpp>

#include <fmt/format.h>

#include <system_error>

namespace studio::settings {

std::filesystem::path settings_path() {
    return core::config::config_path(settings_folder_name);
}

std::string path_text(const std::filesystem::path& path) {
    return core::utf8::to_lossy(path.native());
}

// Resolves links and relative parts so one folder gets one key however it was reached. If that
// fails, for instance because the folder is gone, the path as given is the key.
std::string project_key(const std::filesystem::path& folder) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(folder, error);
    return path_text(error ? folder : canonical);
}

core::config::Loaded<StudioConfig> load_at(const std::filesystem::path& path) {
    return core::config::load_from_reporting<StudioConfig>(path);
}

std::string unreadable_text(const std::filesystem::path& path, std::string_view reason) {
    return fmt::format(
        "settings file {} is unreadable ({}) — Studio will not overwrite it; fix or move it, then relaunch",
        path_text(path), reason);
}

namespace {

std::string lock_failure_text(const std::filesystem::path& path, const std::error_code& error) {
    // System and generic errors carry a useful message of their own; an error of any other
    // category is reported as the lock being held elsewhere.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return fmt::format("could not lock settings file {}: {}", path_text(path), error.message());
    }
    return fmt::format("could not save settings to {}: another Studio kept the file locked; try again",
                       path_text(path));
}

} // namespace

std::expected<void, SettingsError> update_at(const std::filesystem::path& path, const Change& change,
                                             std::chrono::milliseconds lock_wait) {
    // Taken before loading and kept in scope until the return, so the change applies to the file's
    // current content and not to a copy another instance has since replaced.
    auto held = run::setup::lock(path, lock_wait);
    if (!held) {
        return std::unexpected(SettingsError{Fault::Locked, lock_failure_text(path, held.error())});
    }
    auto loaded = load_at(path);
    // Returning before the change and the save leaves an unreadable file as it is.
    if (loaded.reason) {
        return std::unexpected(SettingsError{Fault::Unreadable, unreadable_text(path, *loaded.reason)});
    }
    change(loaded.value);
    if (auto saved = core::config::save_to(path, loaded.value); !saved) {
        return std::unexpected(SettingsError{
            Fault::Unsaved, fmt::format("could not save settings to {}: {}", path_text(path), saved.error().message)});
    }
    return {};
}

std::expected<void, SettingsError> update(const Change& change) {
    return update_at(settings_path(), change);
}

// Fail, fail, succeed, fail yields a sentence, nothing, nothing, a sentence: success rearms the
// report.
std::optional<std::string> report_once(bool& failure_reported, const std::expected<void, SettingsError>& outcome) {
    if (outcome) {
        failure_reported = false;
        return std::nullopt;
    }
    if (failure_reported) {
        return std::nullopt;
    }
    failure_reported = true;
    return outcome.error().sentence;
}

void clear_last_project(StudioConfig& config) {
    config.last_project.reset();
}

void set_projects_dir(StudioConfig& config, const std::filesystem::path& folder) {
    config.projects_dir = path_text(folder);
}

void apply_settings_dialog(StudioConfig& config, const std::optional<std::filesystem::path>& projects_dir,
                           bool check_for_updates, bool offer_betas) {
    // Passing no folder clears the stored one rather than keeping it.
    config.projects_dir.reset();
    if (projects_dir) {
        config.projects_dir = path_text(*projects_dir);
    }
    config.check_for_updates = check_for_updates;
    config.offer_betas = offer_betas;
}

} // namespace studio::settings
