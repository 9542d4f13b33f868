#include "dispatch.hpp"

namespace editor::fs_agent {

bool Dispatch::push_locked(Request& request) {
    if (queued_total_ >= max_waiting) {
        return false;
    }
    auto& queue = queued_[request.scope];
    if (queue.empty()) {
        turns_.push_back(request.scope);
    }
    queue.push_back(std::move(request));
    ++queued_total_;
    return true;
}

bool Dispatch::push(Request& request) {
    {
        std::lock_guard lock(mutex_);
        if (!push_locked(request)) {
            return false;
        }
    }
    wake_.notify_one();
    return true;
}

Dispatch::Turn Dispatch::next_turn() {
    std::unique_lock lock(mutex_);
    ++idle_workers_;
    Turn turn;
    for (;;) {
        if (!turns_.empty() && take_one(turn.request)) {
            --idle_workers_;
            // This worker could have read; if nobody reads, the reading goes on to another.
            if (!reading_ && !ended_) {
                pass_reading();
            }
            return turn;
        }
        if (!reading_ && !ended_) {
            reading_ = true;
            --idle_workers_;
            turn.read = true;
            return turn;
        }
        ++sleepers_;
        wake_.wait(lock);
        --sleepers_;
    }
}

bool Dispatch::main_turn() {
    std::unique_lock lock(mutex_);
    main_wake_.wait(lock, [&] { return ended_ || (!reading_ && idle_workers_ == 0); });
    if (ended_) {
        return false;
    }
    reading_ = true;
    return true;
}

void Dispatch::pass_reading() {
    if (sleepers_ > 0) {
        wake_.notify_one();
    } else if (idle_workers_ == 0) {
        main_wake_.notify_one();
    }
}

bool Dispatch::finish_reading(Request* request, std::optional<Request>* run_next) {
    bool queued = true;
    bool wake_worker = false;
    bool wake_main = false;
    bool wake_another = false;
    {
        std::lock_guard lock(mutex_);
        reading_ = false;
        queued = request == nullptr || push_locked(*request);
        if (run_next != nullptr) {
            Request taken;
            if (!turns_.empty() && take_one(taken)) {
                run_next->emplace(std::move(taken));
            }
        }
        wake_worker = sleepers_ > 0;
        wake_main = !wake_worker && idle_workers_ == 0;
        // A request left for others with nobody awake to take it: wake a worker for it as well.
        wake_another = queued_total_ > 0 && sleepers_ > 1;
    }
    // Woken after the lock is let go, so that the new reader does not wake only to wait for it
    // while this worker goes on to its request.
    if (wake_worker) {
        wake_.notify_one();
    } else if (wake_main) {
        main_wake_.notify_one();
    }
    if (wake_another) {
        wake_.notify_one();
    }
    return queued;
}

void Dispatch::input_ended(int status) {
    {
        std::lock_guard lock(mutex_);
        reading_ = false;
        ended_ = true;
        status_ = status;
    }
    main_wake_.notify_all();
}

int Dispatch::end_status() {
    std::lock_guard lock(mutex_);
    return status_;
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
    bool work_waits = false;
    {
        std::lock_guard lock(mutex_);
        auto running = running_.find(scope);
        if (running != running_.end() && --running->second == 0) {
            running_.erase(running);
        }
        // Only a waiting request can have become runnable; with none, sleeping workers sleep on.
        work_waits = sleepers_ > 0 && queued_total_ > 0;
    }
    if (work_waits) {
        wake_.notify_one();
    }
}

std::size_t Dispatch::waiting() {
    std::lock_guard lock(mutex_);
    return queued_total_;
}

} // namespace editor::fs_agent
