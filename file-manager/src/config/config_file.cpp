/*
 * Loads the settings and saves them without losing what another program wrote in the meantime. A
 * save resolves the path, takes the lock, reads the file again, merges and then writes.
 * ConfigOwner decides the merge: a standalone owner replaces everything, any other owner only its
 * own fields.
 */
#include <file_manager/config/config_file.hpp>

#include <run/setup/setup_file.hpp>
#include <run/text.hpp>

#include <fmt/format.h>

#include <system_error>

namespace file_manager {

LoadedConfig load_config(const std::filesystem::path& path) {
    return core::config::load_from_reporting<Config>(path);
}

Config merged_config(const Config& on_disk, const Config& record, ConfigOwner owner) {
    if (owner == ConfigOwner::Standalone) {
        return record;
    }
    // Starts from the disk copy, so fields not named below, such as theme and places, keep what
    // the file holds. A new Config field stays with the disk copy unless it is added here.
    Config out = on_disk;
    out.font_size = record.font_size;
    out.file = record.file;
    out.sshfs_connections = record.sshfs_connections;
    out.mega65 = record.mega65;
    out.run = record.run;
    return out;
}

namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    // Follows symbolic links, so the lock and the write use the real file. canonical fails when
    // the file does not exist yet, and the path is then used as given.
    auto real = std::filesystem::canonical(path, error);
    return error ? path : real;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + run::text::lossy_path(path) + "'";
}

std::string lock_failure(const std::error_code& error) {
    // The set-up's lock reports its own time-out in the set-up's words.
    if (std::string_view(error.category().name()) == "setup" && error.value() == 2) {
        return "another program kept it locked for too long; try again";
    }
    return error.message();
}

} // namespace

std::expected<void, ConfigSaveError> save_config(const std::filesystem::path& path, const Config& record,
                                                 const std::optional<std::string>& reason, ConfigOwner owner,
                                                 std::chrono::milliseconds wait) {
    // A reason means the earlier load failed, so record does not reflect the file and saving it
    // would overwrite the user's settings.
    if (reason) {
        return std::unexpected(ConfigSaveError{std::string(unreadable_config_refusal)});
    }
    const auto target = resolved(path);
    // Held until the function returns, so the reread, the merge and the write form one step for
    // programs that take the same lock.
    auto held = run::setup::lock(target, wait);
    if (!held) {
        return std::unexpected(ConfigSaveError{
            fmt::format("Could not save the settings {}: {}.", quoted(path), lock_failure(held.error()))});
    }
    // Another program may have written since this one loaded; what it wrote stays unless this one owns it.
    auto current = load_config(target);
    if (current.reason) {
        return std::unexpected(ConfigSaveError{
            fmt::format("Not saving the settings: {} has become unreadable and will not be overwritten ({}).",
                        quoted(path), *current.reason)});
    }
    const Config merged = merged_config(current.value, record, owner);
    if (auto written = core::config::save_to(target, merged); !written) {
        return std::unexpected(
            ConfigSaveError{fmt::format("Could not save the settings {}: {}.", quoted(path), written.error().message)});
    }
    return {};
}

} // namespace file_manager
