#pragma once

// The studio's side of the shared set-up: moving the tool locations and machines that older studio
// versions kept in their own settings into the shared set-up file and the keychain, recording the tool
// copies the studio installed, and the current shared tool values that forms start from.

#include <studio/error.hpp>

#include <run/credentials/keychain.hpp>
#include <run/setup/setup.hpp>
#include <run/setup/setup_file.hpp>

#include <core/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::shared_setup {

enum class Tone { Neutral, Failure };

struct Notice {
    std::string text;
    Tone tone = Tone::Neutral;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// A tool copy the studio installed and that exists on disk.
struct InstalledPin {
    std::string tool;
    std::string key;
    std::filesystem::path path;
};

// Carries the settings' legacy `tools` over; removes from the settings exactly what it carried over, so
// that it runs at every start and only acts on what is left. Legacy passwords never appear in a notice.
std::optional<Notice> migrate(const std::filesystem::path& settings_path, const run::setup::SetupFile& file,
                              run::credentials::Keychain& keychain);

// Why the shared set-up does not hold what Studio installed.
enum class Fault : std::uint8_t {
    Unrecorded, // the set-up file could not be read or written
};

using RecordError = Error<Fault>;

// The number of managed values written, or why not. Writes (and locks) nothing when all are current.
std::expected<std::size_t, RecordError> record_managed(const run::setup::SetupFile& file,
                                                       const std::vector<InstalledPin>& pins);

// The start-up work: the migration, the installed tools recorded, the passwords shared again.
std::optional<Notice> startup(const std::filesystem::path& settings_path, const run::setup::SetupFile& file,
                              run::credentials::Keychain& keychain, const std::vector<InstalledPin>& installed);

// tool id → setting key → the shared value, for the ids and keys that have one.
core::json::Value tool_drafts(const run::setup::Setup& setup);

} // namespace studio::shared_setup
