#pragma once

// Earlier file managers kept their network machines in their own settings file ("ultimate_hosts",
// "apollo_hosts", and "tool" and "address" inside "mega65"). `migrate` moves them into the shared
// set-up once, then takes them out of the settings file. It is safe to run on every start: a failure
// leaves the old keys for the next one.

#include <file_manager/config/notice.hpp>

#include <core/json.hpp>
#include <run/setup/setup_file.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_manager {

struct LegacyHost {
    std::string host;
    friend bool operator==(const LegacyHost&, const LegacyHost&) = default;
};

struct LegacyMega65 {
    std::string tool;
    std::optional<std::string> address;
    friend bool operator==(const LegacyMega65&, const LegacyMega65&) = default;
};

struct Legacy {
    std::vector<LegacyHost> ultimate_hosts;
    std::vector<LegacyHost> apollo_hosts;
    std::optional<LegacyMega65> mega65;
    friend bool operator==(const Legacy&, const Legacy&) = default;
};

// The migration runs before the first frame: it never waits longer than this for the set-up's lock.
inline constexpr std::chrono::milliseconds migration_lock_wait{2'000};

// The notices to show on success, or one error text.
std::expected<std::vector<Notice>, std::string> migrate(const std::filesystem::path& settings,
                                                        const run::setup::SetupFile& setup,
                                                        std::chrono::milliseconds lock_wait = migration_lock_wait);

} // namespace file_manager

template <> struct core::json::Schema<file_manager::LegacyHost> {
    static const Record<file_manager::LegacyHost>& record();
};
template <> struct core::json::Schema<file_manager::LegacyMega65> {
    static const Record<file_manager::LegacyMega65>& record();
};
template <> struct core::json::Schema<file_manager::Legacy> { static const Record<file_manager::Legacy>& record(); };
