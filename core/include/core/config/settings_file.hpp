#pragma once

// A tool's settings record in its JSON file: read with a fallback to the record's defaults, written
// through a temporary file so that a crash or a full disk never leaves a half-written file.
//
//   auto [config, reason] = core::config::load_reporting<EditorConfig>("tamlore-editor");
//   if (!reason) core::config::save("tamlore-editor", changed(config));

#include <core/atomic_file.hpp>
#include <core/config/paths.hpp>
#include <core/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace core::config {

template <class T> struct Loaded {
    T value{};
    std::optional<std::string> reason; // set when a file was there but could not be used
    bool existed = false;              // whether a file (or something) was at the path
};

// The most a settings-like file (settings, machine set-up, project) may hold: far above any real one.
inline constexpr std::size_t settings_size_limit = 16u << 20;

// The file's text; none when nothing is at the path; an error text (the system's description, "not a
// regular file", "the file is too large", or that the bytes are not UTF-8) for anything else. Only a
// regular file is read, opened without blocking.
std::expected<std::optional<std::string>, std::string> read_settings_text(const std::filesystem::path& path,
                                                                          std::size_t max_bytes = settings_size_limit);

// Writes `text` as the settings file at `path`: resolves symbolic links, creates the folder, replaces
// the file atomically. Fails with "config path has no file name" for a path like "dir/..".
std::expected<void, FileError> write_settings_text(const std::filesystem::path& path, const std::string& text);

template <class T> Loaded<T> load_from_reporting(const std::filesystem::path& path) {
    Loaded<T> loaded;
    auto text = read_settings_text(path);
    if (!text) {
        loaded.existed = true;
        loaded.reason = text.error();
        return loaded;
    }
    if (!*text) {
        return loaded;
    }
    loaded.existed = true;
    auto parsed = json::from_text<T>(**text);
    if (!parsed) {
        loaded.reason = parsed.error().text();
        return loaded;
    }
    loaded.value = std::move(*parsed);
    return loaded;
}

template <class T> std::pair<T, std::optional<std::string>> load_reporting(std::string_view tool) {
    auto loaded = load_from_reporting<T>(config_path(tool));
    return {std::move(loaded.value), std::move(loaded.reason)};
}

template <class T> T load(std::string_view tool) {
    return load_from_reporting<T>(config_path(tool)).value;
}

// Pretty JSON, no line feed at the end. A record that would not read back (nesting beyond the reader's
// limit, a number the reader refuses) is not written: the error names why and the old file stays.
template <class T> std::expected<void, FileError> save_to(const std::filesystem::path& path, const T& record) {
    std::string text = json::to_text(record);
    if (auto back = json::from_text<T>(text); !back) {
        return std::unexpected(FileError{"settings would not read back: " + back.error().text(), 0});
    }
    return write_settings_text(path, text);
}

template <class T> void save(std::string_view tool, const T& record) {
    (void)save_to(config_path(tool), record);
}

} // namespace core::config
