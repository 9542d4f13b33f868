#pragma once

// Finding, listing and loading themes by name for one tool ("tamlore-corvana", "tamlore-editor",
// "tamlore-file-manager"): built-ins plus the TOML files of HOME/.config/<tool>/themes.

#include <core/theme/theme_file.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::theme {

std::filesystem::path themes_dir(std::string_view app);

// Built-in names and file stems of "*.toml" entries, once each, sorted byte-wise.
std::vector<std::string> available(std::string_view app);
std::vector<std::string> available_in(const std::filesystem::path& folder);

std::expected<Theme, ThemeError> load(std::string_view app, std::string_view name);
std::expected<Theme, ThemeError> load_from_chained(const std::filesystem::path& folder, std::string_view name,
                                                   std::vector<std::string> chain);

// Always a usable theme: the requested one (or the fallback by name), else the built-in fallback,
// else neon-retro; the error is set exactly when the fallback had to be used.
std::pair<Theme, std::optional<ThemeError>>
load_or_default(std::string_view app, std::optional<std::string_view> requested, std::string_view fallback);

// The name after `current`, wrapping; the first when `current` is not listed; none for fewer than two.
std::optional<std::string> next_theme_name(const std::vector<std::string>& names, std::string_view current);

// Creates the folder; writes "my-theme.toml" into it when it has no entry at all.
std::expected<std::filesystem::path, std::string> prepare_themes_dir(std::string_view app);
std::expected<std::filesystem::path, std::string> prepare_themes_dir_in(const std::filesystem::path& folder);

// The sample theme file's text.
std::string_view sample_theme();

} // namespace core::theme
