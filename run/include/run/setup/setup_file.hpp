#pragma once

#include "run/setup/setup.hpp"
#include "run/setup/setup_error.hpp"

#include <core/try.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>

namespace run::setup {

// An open lock file holding the set-up's exclusive lock until it is destroyed.
class LockFile {
  public:
    explicit LockFile(int fd) : fd_(fd) {}
    LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LockFile& operator=(LockFile&&) = delete;
    LockFile(const LockFile&) = delete;
    ~LockFile();

  private:
    int fd_;
};

// How long an update waits for another program's lock before it gives up.
inline constexpr std::chrono::milliseconds lock_wait_limit{10'000};

// What a lock's bounded wait reads the time from and how it pauses between tries: the steady clock and a sleep.
struct LockWaitClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};

// While it lives, every lock of this process waits on `clock` instead: a test advances a clock of its own in
// `pause`, so a wait's limit is reached without being waited out.
class ScopedLockWaitClock {
  public:
    explicit ScopedLockWaitClock(LockWaitClock clock);
    ~ScopedLockWaitClock();
    ScopedLockWaitClock(const ScopedLockWaitClock&) = delete;
    ScopedLockWaitClock& operator=(const ScopedLockWaitClock&) = delete;

  private:
    LockWaitClock clock_;
    const LockWaitClock* outer_;
};

// Takes the exclusive lock on the path with ".lock" appended, creating folders and the lock file as needed.
// Waits at most `wait` for a lock another holder keeps.
std::expected<LockFile, std::error_code> lock(const std::filesystem::path& path,
                                              std::chrono::milliseconds wait = lock_wait_limit);

// Replaces the file atomically: temporary file in the same folder, full flush, rename.
std::expected<void, std::error_code> replace(const std::filesystem::path& path, std::string_view bytes);

// The shared set-up file of the family's tools.
class SetupFile {
  public:
    explicit SetupFile(std::filesystem::path path) : path_(std::move(path)) {}

    // $HOME/.config/tamlore-labs/config.json ("." for an unset or empty HOME).
    static SetupFile standard();

    const std::filesystem::path& path() const { return path_; }

    // How long update waits for the lock before it fails.
    void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

    std::expected<Setup, SetupError> read() const;
    // The path with every link resolved, or the path unchanged when that fails.
    std::filesystem::path target() const;
    SetupError write_failed(const std::error_code& error) const;

    // Lock, re-read, change, write when something changed, unlock. The change must not update this file
    // again.
    template <typename Change> auto update(Change&& change) const -> std::invoke_result_t<Change, Setup&>;

  private:
    std::expected<std::pair<LockFile, Setup>, SetupError> begin_update(const std::filesystem::path& target) const;
    std::expected<void, SetupError> finish_update(const std::filesystem::path& target, const Setup& before,
                                                  const Setup& after) const;

    std::filesystem::path path_;
    std::chrono::milliseconds lock_wait_ = lock_wait_limit;
};

template <typename Change> auto SetupFile::update(Change&& change) const -> std::invoke_result_t<Change, Setup&> {
    using Result = std::invoke_result_t<Change, Setup&>;
    const auto resolved = target();
    auto begun = TAMLORE_TRY(begin_update(resolved));
    auto& [held, setup] = begun;
    const Setup before = setup;
    Result result = std::invoke(std::forward<Change>(change), setup);
    if (!result)
        return result;
    TAMLORE_TRY_VOID(finish_update(resolved, before, setup));
    return result;
}

} // namespace run::setup
