#pragma once

// Where Amiga emulator configuration files are found, and what a file dialog's answer means for a setting.

#include <file_manager/emulators/emulator.hpp>

#include <run/setup/setup.hpp>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace file_manager::emulators {

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs when it names an absolute folder,
// else "Documents" inside `home`.
std::filesystem::path own_config_folder(const std::filesystem::path& home);

// The home folder from HOME, none when unset or empty.
std::optional<std::filesystem::path> home_folder();

struct FloppyConfigs {
    std::vector<std::filesystem::path> configs; // sorted by file name, ASCII letters without case
    std::vector<std::filesystem::path> folders; // searched, in order, for display
};

// The emulator's configuration files in its Documents sub-folder and beside the configuration the set-up
// names.
FloppyConfigs floppy_configs(const run::setup::Setup& setup, const std::optional<std::filesystem::path>& home,
                             Emulator emulator);

// What a path picked in the file dialog becomes for the setting `key`. Linux programs are not bundles, so
// the pick is kept as it is.
std::filesystem::path picked_path(std::string_view key, const std::filesystem::path& picked);

} // namespace file_manager::emulators
