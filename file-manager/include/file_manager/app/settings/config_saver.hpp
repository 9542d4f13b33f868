#pragma once

// Writing the file manager's settings without holding up the interface thread: a save takes the
// file's lock, which another program may hold for seconds. Saves run one at a time on a thread of
// their own, and only the latest record waiting is written.

#include <file_manager/config/config.hpp>

#include <chrono>
#include <filesystem>
#include <memory>

namespace file_manager::app {

class ConfigSaver {
  public:
    explicit ConfigSaver(std::filesystem::path path);
    // Gives a save still running a short while to end, so quitting does not cut a write short.
    ~ConfigSaver();
    ConfigSaver(const ConfigSaver&) = delete;
    ConfigSaver& operator=(const ConfigSaver&) = delete;

    // Never blocks; a failed write is dropped (the next change tries again).
    void save(Config record);
    // True once nothing waits or runs; false when `limit` passed first.
    bool wait_idle(std::chrono::milliseconds limit) const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

} // namespace file_manager::app
