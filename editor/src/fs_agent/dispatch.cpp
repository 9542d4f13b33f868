#include "dispatch.hpp"

namespace editor::fs_agent {

bool Dispatch::push(Request& request) {
    {
        std::lock_guard lock(mutex_);
        if (queued_total_ >= max_waiting) {
            return false;
        }
        auto& queue = queued_[request.scope];
        if (queue.empty()) {
            turns_.push_back(request.scope);
        }
        queue.push_back(std::move(request));
        ++queued_total_;
    }
    wake_.notify_one();
    return true;
}

bool Dispatch::take_one(Request& out) {
    const std::size_t visits = turns_.size();
    for (std::size_t i = 0; i < visits; ++i) {
        const FsScope scope = turns_.front();
        turns_.pop_front();
        auto running = running_.find(scope);
        if (running != running_.end() && running->second >= max_running_per_scope) {
            turns_.push_back(scope);
            continue;
        }
        auto queue = queued_.find(scope);
        if (queue == queued_.end() || queue->second.empty()) {
            if (queue != queued_.end()) {
                queued_.erase(queue);
            }
            continue;
        }
        out = std::move(queue->second.front());
        queue->second.pop_front();
        --queued_total_;
        ++running_[scope];
        if (queue->second.empty()) {
            queued_.erase(queue);
        } else {
            turns_.push_back(scope);
        }
        return true;
    }
    return false;
}

Request Dispatch::take() {
    std::unique_lock lock(mutex_);
    Request request;
    for (;;) {
        if (!turns_.empty() && take_one(request)) {
            return request;
        }
        ++sleepers_;
        wake_.wait(lock);
        --sleepers_;
    }
}

void Dispatch::finish(const FsScope& scope) {
    bool anyone_waits = false;
    {
        std::lock_guard lock(mutex_);
        auto running = running_.find(scope);
        if (running != running_.end() && --running->second == 0) {
            running_.erase(running);
        }
        anyone_waits = sleepers_ > 0;
    }
    if (anyone_waits) {
        wake_.notify_all();
    }
}

std::size_t Dispatch::waiting() {
    std::lock_guard lock(mutex_);
    return queued_total_;
}

} // namespace editor::fs_agent
