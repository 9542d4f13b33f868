#pragma once

// The file manager's settings record: "config.json" in "tamlore-file-manager" under ~/.config, shared
// with the standalone file-manager tool. Keys are written in declaration order; a default record writes
// only the four place keys. Reading is strict (a key twice, a wrong type or a missing required text
// makes the whole file invalid) and forgiving only of keys it does not know.

#include <file_manager/columns/file_settings.hpp>
#include <file_manager/places/places.hpp>

#include <core/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_manager {

inline constexpr std::string_view config_folder_name = "tamlore-file-manager";

struct SshfsConnection {
    std::string remote;      // "ssh-config-host:/remote/path" as typed
    std::string mount_point; // the local folder it is mounted on
    friend bool operator==(const SshfsConnection&, const SshfsConnection&) = default;
};

struct Mega65Settings {
    bool connect_warning_seen = false;
    friend bool operator==(const Mega65Settings&, const Mega65Settings&) = default;
};

// The run flow's last choices, stored as given.
struct RunSettings {
    std::optional<std::string> amiga;
    std::optional<std::string> floppy_emulator;
    std::optional<std::string> floppy_config;
    std::optional<std::string> floppy_drive;
    std::optional<std::string> hdf_config;
    std::optional<std::string> hdf_mode;
    std::optional<std::string> d81_mode;
    std::optional<std::string> ultimate_disk_mode;
    friend bool operator==(const RunSettings&, const RunSettings&) = default;
};

struct Config {
    static constexpr std::size_t sshfs_limit = 20;

    Places places;
    std::optional<std::string> theme;
    std::optional<float> font_size;
    std::optional<bool> show_menu_bar;
    std::vector<SshfsConnection> sshfs_connections; // most recently used first
    std::optional<Mega65Settings> mega65;
    std::optional<RunSettings> run;
    FileSettings file;

    // Moves the connection to the front, keeping at most `sshfs_limit`.
    void save_sshfs_connection(SshfsConnection connection);
    // False, changing nothing, when the index is outside the list.
    bool forget_sshfs_connection(std::size_t index);
    friend bool operator==(const Config&, const Config&) = default;
};

// $HOME/.config/tamlore-file-manager/config.json.
std::filesystem::path config_file_path();

} // namespace file_manager

template <> struct core::json::Schema<file_manager::Place> { static const Record<file_manager::Place>& record(); };
template <> struct core::json::Schema<file_manager::SshfsConnection> {
    static const Record<file_manager::SshfsConnection>& record();
};
template <> struct core::json::Schema<file_manager::Mega65Settings> {
    static const Record<file_manager::Mega65Settings>& record();
};
template <> struct core::json::Schema<file_manager::RunSettings> {
    static const Record<file_manager::RunSettings>& record();
};
template <> struct core::json::Schema<file_manager::ColumnWidths> {
    static const Record<file_manager::ColumnWidths>& record();
};
template <> struct core::json::Schema<file_manager::FileSettings> {
    static const Record<file_manager::FileSettings>& record();
};
// The settings file itself is always one object, never the list form records otherwise allow.
template <> struct core::json::Codec<file_manager::Config> {
    static Status read(Reader& r, file_manager::Config& out);
    static void write(Writer& w, const file_manager::Config& in);
};
