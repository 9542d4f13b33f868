#pragma once

// Saves of the settings file that run off the window's thread land in the order they were asked. Each save
// carries the number `next` gave it; a save that finds a later number already written is dropped, since the
// later one holds its changes too.

#include <studio/app/settings/file/settings_file.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

namespace studio::settings {

class OrderedWrites {
  public:
    // The number of the next save; asked on the window's thread only.
    std::uint64_t next() { return ++asked_; }

    // Loads, changes and saves the file under its lock, unless a later save was written already.
    std::expected<void, SettingsError> write(std::uint64_t number, const std::filesystem::path& path,
                                             const Change& change);

  private:
    std::uint64_t asked_ = 0;
    std::mutex mutex_;
    std::uint64_t written_ = 0;
};

} // namespace studio::settings
