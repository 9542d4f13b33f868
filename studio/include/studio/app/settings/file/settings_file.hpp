#pragma once

// The one way the studio changes its settings file: under the file's lock, load the stored record,
// change it, save it, and never write over a file that could not be read.
//
//   auto saved = studio::settings::update([&](StudioConfig& c) { studio::settings::fill(c, live); });
//   if (auto notice = studio::settings::report_once(state.save_failure_reported, saved)) show(*notice);

#include <studio/app/settings/file/settings_error.hpp>
#include <studio/app/settings/file/studio_config.hpp>

#include <core/config/settings_file.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace studio::settings {

inline constexpr std::string_view settings_folder_name = "tamlore-corvana";

// How long an update waits for another studio process that is changing the same file. Both processes
// take the lock around load-change-save, so neither drops what the other just wrote.
inline constexpr std::chrono::milliseconds settings_lock_wait{2'000};

// $HOME/.config/tamlore-corvana/config.json
std::filesystem::path settings_path();

// The project folder made canonical (or as given when that fails), as text with invalid UTF-8 replaced.
std::string project_key(const std::filesystem::path& folder);

// A path as settings text: its bytes with invalid UTF-8 sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

core::config::Loaded<StudioConfig> load_at(const std::filesystem::path& path);

std::string unreadable_text(const std::filesystem::path& path, std::string_view reason);

using Change = std::function<void(StudioConfig&)>;

std::expected<void, SettingsError> update_at(const std::filesystem::path& path, const Change& change,
                                             std::chrono::milliseconds lock_wait = settings_lock_wait);
std::expected<void, SettingsError> update(const Change& change);

// The notice to show for a save's outcome: a failure only when none was shown since the last success.
std::optional<std::string> report_once(bool& failure_reported, const std::expected<void, SettingsError>& outcome);

// The changes other than the fill.
void clear_last_project(StudioConfig& config);
void set_projects_dir(StudioConfig& config, const std::filesystem::path& folder);
void apply_settings_dialog(StudioConfig& config, const std::optional<std::filesystem::path>& projects_dir,
                           bool check_for_updates, bool offer_betas);

} // namespace studio::settings
