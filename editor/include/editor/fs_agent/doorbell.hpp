#pragma once

// Rings when the reader client has news for its next poll (an answer, a failure, a helper that started or
// ended), so that a thread of the host can wake the interface thread at once rather than at its next timer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace editor::fs_agent {

class Doorbell {
  public:
    // By the client's threads, after the news is where poll finds it.
    void ring() {
        {
            std::lock_guard lock(mutex_);
            ++rung_;
        }
        changed_.notify_all();
    }
    // By poll, before it looks: what rang up to now is taken.
    void taken() {
        {
            std::lock_guard lock(mutex_);
            taken_ = rung_;
        }
        changed_.notify_all();
    }
    // Whether news waits that no poll took yet, without waiting for any.
    bool rung() {
        std::lock_guard lock(mutex_);
        return rung_ > taken_;
    }
    // Waits at most `limit` for news that no poll took yet; the count of rings then, or none.
    std::optional<std::uint64_t> wait_rung(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return rung_ > taken_; }))
            return std::nullopt;
        return rung_;
    }
    // Waits at most `limit` until a poll took the rings counted up to `rung`; true if one did.
    bool wait_taken(std::uint64_t rung, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return taken_ >= rung; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t rung_ = 0;
    std::uint64_t taken_ = 0;
};

} // namespace editor::fs_agent
