#pragma once

// An embedding host on its own thread: answers every approval request of a HostBoundary (allowing it,
// or refusing the ones `refuse` picks), and records what it was asked and which paths were released.

#include <file_manager/sources/approval.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace file_manager::test_support {

class ApprovingHost {
  public:
    using Refusal = std::function<std::optional<std::string>(const FilesystemOperation&)>;

    explicit ApprovingHost(Refusal refuse = {}) : refuse_(std::move(refuse)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ApprovingHost() {
        stop_ = true;
        thread_.join();
    }
    ApprovingHost(const ApprovingHost&) = delete;
    ApprovingHost& operator=(const ApprovingHost&) = delete;

    MutationGate gate() const { return boundary_.gate(); }

    std::vector<FilesystemOperation> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // Waits until `count` leases were released (every approved request is released once).
    std::vector<PathsChanged> released(std::size_t count) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_.size() >= count; });
        return released_;
    }
    // Waits until every asked request was released, then gives the releases.
    std::vector<PathsChanged> all_released() const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_.size() >= granted_; });
        return released_;
    }

  private:
    void serve() {
        // The host side polls like the real 50 ms host tick, only faster.
        while (!stop_) {
            auto request = boundary_.take();
            if (!request) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (auto* approve = std::get_if<embed::ApproveFilesystemOperation>(&*request)) {
                const auto refusal = refuse_ ? refuse_(approve->operation) : std::nullopt;
                {
                    std::lock_guard lock(mutex_);
                    asked_.push_back(approve->operation);
                    granted_ += refusal ? 0 : 1;
                }
                boundary_.answer(approve->number, refusal ? Verdict(std::unexpected(*refusal)) : Verdict());
            } else {
                std::lock_guard lock(mutex_);
                released_.push_back(std::get<embed::ReleaseFilesystemLease>(*request).paths);
            }
            changed_.notify_all();
        }
    }

    Refusal refuse_;
    HostBoundary boundary_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<FilesystemOperation> asked_;
    std::vector<PathsChanged> released_;
    std::size_t granted_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace file_manager::test_support
