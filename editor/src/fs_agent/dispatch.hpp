#pragma once

// The helper's waiting and running requests: scopes take turns, at most two requests of one
// scope run at once, and at most 256 wait.

#include <editor/fs_agent/protocol.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace editor::fs_agent {

class Dispatch {
public:
    static constexpr std::size_t max_waiting = 256;
    static constexpr std::size_t max_running_per_scope = 2;

    // Queues a request; false (the request is handed back untouched) when 256 already wait.
    bool push(Request& request);
    // Waits for the next request a worker may run and counts it as running.
    Request take();
    // Marks one request of the scope as answered.
    void finish(const FsScope& scope);

    std::size_t waiting();

private:
    bool take_one(Request& out);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t sleepers_ = 0;
    std::deque<FsScope> turns_;
    std::unordered_map<FsScope, std::deque<Request>, FsScopeHash> queued_;
    std::unordered_map<FsScope, std::size_t, FsScopeHash> running_;
    std::size_t queued_total_ = 0;
};

} // namespace editor::fs_agent
