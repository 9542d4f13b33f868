/*
 * Finds, loads and lists themes by name, from an app's themes folder and the built-ins. A name is
 * looked up as a .toml file first and as a built-in second, so a file can replace a built-in.
 * Loading and ThemeFile::resolve_chained call each other along extends, with a chain of the names
 * under way to stop cycles. The same code also picks a fallback theme, steps to the next name and
 * fills an empty folder with a sample.
 */
#include <core/atomic_file.hpp>
#include <core/config/paths.hpp>
#include <core/config/settings_file.hpp>
#include <core/theme/themes.hpp>

#include <core/try.hpp>
#include <core/utf8.hpp>
#include "theme/toml_bounds.hpp"

#include <algorithm>

namespace core::theme {
namespace {

// Written out as a real theme file, so it has to stay valid for ThemeFile::parse. Its notes on
// bases and derived colours repeat rules held in the code and must change along with them.
constexpr std::string_view sample =
    R"(# A user theme for the Tamlore Corvana tools: the studio, the editor and the file manager.
#
# Drop any number of .toml files into this folder.
# Each file's name is the theme's name in the picker.
# A file named after a built-in (neon-retro.toml) re-colours that built-in instead of adding a theme.
#
# `extends` inherits every colour you do not set, so a useful theme can be three lines.
# Bases: neon-retro, cyberpunk, amber, green, typewriter, c64,
# workbench-1.2, workbench, workbench-3.3.
extends = "neon-retro"

# Setting a primary colour moves what is derived from it: `accent` also moves the cursor,
# the clean-exit block boundary, the first tab colour
# and the mnemonic syntax colour.
accent = "#ffb347"

# Any token can still be pinned explicitly, and then wins over the derivation.
# muted = "#8a85a0"
# selection = "#c9a2ff"

# [syntax]
# comment = "#8a85a0"
# illegal_mnemonic = "#ff5c6a"
)";

// A theme name can only name a file directly inside the folder.
bool names_a_file_here(std::string_view name) {
    // A slash would lead to another folder, and a NUL would cut the path short in the system call.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos && name != "." &&
           name != "..";
}

} // namespace

std::string_view sample_theme() {
    return sample;
}

std::filesystem::path themes_dir(std::string_view app) {
    return config::config_dir(app) / "themes";
}

std::vector<std::string> available(std::string_view app) {
    return available_in(themes_dir(app));
}

std::vector<std::string> available_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const Theme& t : Theme::builtins()) {
        names.push_back(t.name);
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be read sets ec, and the list then holds the built-ins
    // alone. An error midway keeps the names found so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".toml") {
            continue;
        }
        std::string stem = path.stem().string();
        if (!utf8::is_valid(stem)) {
            continue;
        }
        // A file named after a built-in replaces it on loading, so the name is listed once.
        if (std::find(names.begin(), names.end(), stem) == names.end()) {
            names.push_back(std::move(stem));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::expected<Theme, ThemeError> load(std::string_view app, std::string_view name) {
    // The chain starts empty, as nothing is being loaded yet.
    return load_from_chained(themes_dir(app), name, {});
}

std::expected<Theme, ThemeError> load_from_chained(const std::filesystem::path& folder, std::string_view name,
                                                   std::vector<std::string> chain) {
    // If a extends b and b extends a, the third call finds a in the chain and reports "a -> b ->
    // a". The chain is taken by value, so adding to it does not touch the caller's.
    if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
        chain.emplace_back(name);
        std::string joined;
        for (const auto& n : chain) {
            joined += joined.empty() ? n : " -> " + n;
        }
        return std::unexpected(ThemeError{ThemeError::Kind::Cycle, joined});
    }
    std::optional<std::string> text;
    if (names_a_file_here(name)) {
        auto read = config::read_settings_text(folder / (std::string(name) + ".toml"), detail::max_theme_bytes);
        if (!read) {
            return std::unexpected(ThemeError{ThemeError::Kind::ReadFailed, read.error()});
        }
        text = std::move(*read);
    }
    // No text means that only a built-in can answer to the name.
    if (!text) {
        if (auto builtin = Theme::builtin(name)) {
            return *builtin;
        }
        return std::unexpected(ThemeError{ThemeError::Kind::NotFound, std::string(name)});
    }
    // Added before resolving, so that a base leading back to this name is noticed.
    chain.emplace_back(name);
    auto file = ThemeFile::parse(*text);
    if (!file) {
        return std::unexpected(ThemeError{ThemeError::Kind::Invalid, file.error()});
    }
    auto theme = TAMLORE_TRY(file->resolve_chained(folder, chain));
    // The theme goes by its file's name, whatever its name key or its base says.
    theme.name = std::string(name);
    return theme;
}

std::pair<Theme, std::optional<ThemeError>>
load_or_default(std::string_view app, std::optional<std::string_view> requested, std::string_view fallback) {
    auto loaded = load(app, requested.value_or(fallback));
    if (loaded) {
        return {std::move(*loaded), std::nullopt};
    }
    // The caller gets a usable theme along with the error. Only built-ins are searched here, so a
    // broken user file with the fallback's name cannot fail a second time; an unknown fallback
    // ends at neon_retro.
    return {Theme::builtin(fallback).value_or(Theme::neon_retro()), loaded.error()};
}

std::optional<std::string> next_theme_name(const std::vector<std::string>& names, std::string_view current) {
    if (names.size() < 2) {
        return std::nullopt;
    }
    auto it = std::find(names.begin(), names.end(), current);
    // Wraps round, so after the last name comes the first; a current name not in the list also
    // leads to the first.
    if (it == names.end() || std::next(it) == names.end()) {
        return names.front();
    }
    return *std::next(it);
}

std::expected<std::filesystem::path, std::string> prepare_themes_dir(std::string_view app) {
    return prepare_themes_dir_in(themes_dir(app));
}

std::expected<std::filesystem::path, std::string> prepare_themes_dir_in(const std::filesystem::path& folder) {
    std::error_code ec;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    // Any entry at all counts as content, so the sample goes only into an empty folder and never
    // over a user's file.
    if (it == std::filesystem::directory_iterator()) {
        if (auto written = write_file_atomically(folder / "my-theme.toml", sample); !written) {
            return std::unexpected(written.error().message);
        }
    }
    return folder;
}

} // namespace core::theme
