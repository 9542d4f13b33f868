#pragma once

// Running one blocking piece of source work for the file manager. Work on a local folder inside a
// network mount is bounded: a mount whose server stopped answering gives an error after the bound
// instead of hanging the caller. That work runs on threads of its own (a few per mount at most) that
// are never waited for, so a hung mount neither fills the toolkit's job pool nor keeps the program
// from quitting; the abandoned call ends whenever the mount does.

#include <file_manager/sources/provider.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace file_manager {

inline constexpr std::chrono::milliseconds remote_mount_bound{5'000};
// Threads one mount may hold at once; a further job waits for one of them within its own bound.
inline constexpr std::size_t threads_per_mount = 3;

// The failure of a job that threw instead of answering.
ProviderError join_error(std::string_view failure);

namespace detail {
// Runs `job` on a detached thread of the mount that holds `label` and waits at most `bound` for it.
// False when the bound passed first (the job may still run; its result is dropped).
bool run_on_mount_thread(std::string_view label, std::chrono::milliseconds bound, std::function<void()> job);
ProviderError mount_timeout(std::chrono::milliseconds bound, std::string_view label);
// Threads still running (or stuck) for the mount that holds `label`.
std::size_t mount_threads_busy(std::string_view label);
// Waits at most `limit` until the mount that holds `label` has no thread left; true when it has none.
bool wait_mount_threads_idle(std::string_view label, std::chrono::milliseconds limit);

// For tests: while one lives, the bounds above are measured on a clock that stands still until advance() moves
// it, so a test reaches a bound by moving the clock instead of waiting for it. Ending it ends every wait still
// on the held clock as though its bound had passed.
class HeldMountClock {
  public:
    HeldMountClock();
    ~HeldMountClock();
    HeldMountClock(const HeldMountClock&) = delete;
    HeldMountClock& operator=(const HeldMountClock&) = delete;
    // Moves the clock on, then returns once every wait whose bound that reached has ended.
    void advance(std::chrono::milliseconds by);
    // Waits until `count` calls wait on their bounds; false if that took `safety_net` of real time.
    bool wait_for_waiting(std::size_t count, std::chrono::milliseconds safety_net);
    std::size_t waiting() const;
};
} // namespace detail

template <class T>
Result<T> filesystem_work_with_timeout(LocationKind kind, const std::string& label, std::chrono::milliseconds bound,
                                       std::function<Result<T>()> job) {
    auto guarded = [job = std::move(job)]() -> Result<T> {
        try {
            return job();
        } catch (const std::exception& error) {
            return std::unexpected(join_error(error.what()));
        } catch (...) {
            return std::unexpected(join_error("unknown failure"));
        }
    };
    if (kind != LocationKind::RemoteMount) {
        return guarded();
    }
    // Shared with the thread, which may outlive this call.
    auto slot = std::make_shared<std::optional<Result<T>>>();
    const bool done = detail::run_on_mount_thread(
        label, bound, [slot, guarded = std::move(guarded)]() mutable { *slot = guarded(); });
    if (!done) {
        return std::unexpected(detail::mount_timeout(bound, label));
    }
    return std::move(**slot);
}

template <class T>
Result<T> filesystem_work(LocationKind kind, const std::string& label, std::function<Result<T>()> job) {
    return filesystem_work_with_timeout<T>(kind, label, remote_mount_bound, std::move(job));
}

} // namespace file_manager
