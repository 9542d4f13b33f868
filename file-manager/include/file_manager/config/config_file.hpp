#pragma once

// Reading and saving the settings file. The standalone file manager and the one embedded in the studio
// write the same file, so a save takes the file's lock, re-reads it and merges before replacing it: the
// embedded one never overwrites the places, theme and menu-bar choice the standalone tool owns. A file
// that could not be read at start is never written.

#include <file_manager/config/config.hpp>

#include <core/config/settings_file.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace file_manager {

using LoadedConfig = core::config::Loaded<Config>;

// The defaults with a reason when the file is there but unusable; never writes.
LoadedConfig load_config(const std::filesystem::path& path);

enum class ConfigOwner {
    Standalone, // owns every key
    Embedded,   // owns the text size, columns, SSHFS connections, MEGA65 flag and run choices
};

inline constexpr std::string_view unreadable_config_refusal = "The unreadable config will not be overwritten.";

// How long a save waits for another program holding the file's lock.
inline constexpr std::chrono::milliseconds config_lock_wait{2'000};

struct ConfigSaveError {
    std::string message; // one sentence for a failure notice
    friend bool operator==(const ConfigSaveError&, const ConfigSaveError&) = default;
};

// Refuses while `reason` (the load's) is set. Otherwise locks "<file>.lock" (waiting at most `wait`),
// re-reads the file, merges `record` into it as `owner` allows and replaces the file atomically.
std::expected<void, ConfigSaveError> save_config(const std::filesystem::path& path, const Config& record,
                                                 const std::optional<std::string>& reason, ConfigOwner owner,
                                                 std::chrono::milliseconds wait = config_lock_wait);

// The part of `record` the owner writes, laid over what the file holds now.
Config merged_config(const Config& on_disk, const Config& record, ConfigOwner owner);

} // namespace file_manager
