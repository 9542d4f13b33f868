/*
 * Runs queued jobs in order on one thread, started by the first run. Queue, flags and condition
 * variables sit in a Shared block that the thread holds too, so they outlive the worker object
 * when finish loses patience and detaches the thread. All of them are read and changed under its
 * mutex.
 */
#include "build/build_worker.hpp"

#include <core/thread_name.hpp>

namespace studio::build {

BuildWorker::~BuildWorker() {
    finish(std::chrono::milliseconds(0));
}

void BuildWorker::run(std::move_only_function<void()> job) {
    // Comes before the push, so that a throw here leaves no job behind in the queue.
    if (!thread_.joinable())
        thread_ = std::thread([shared = shared_] { serve(shared); });
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

bool BuildWorker::finish(std::chrono::milliseconds patience) {
    if (!thread_.joinable())
        return true;
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->closing = true;
        shared_->wake.notify_one();
        ended = shared_->idle.wait_for(lock, patience, [&] { return !shared_->busy && shared_->jobs.empty(); });
    }
    if (ended)
        thread_.join();
    else
        thread_.detach();
    return ended;
}

void BuildWorker::serve(const std::shared_ptr<Shared>& shared) {
    core::name_this_thread("build");
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
        // Awake with an empty queue means closing is set; jobs queued before that have all run.
        if (shared->jobs.empty())
            return;
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        shared->busy = true;
        lock.unlock();
        job();
        // The job's captures go before the thread counts as idle: they may hold what the owner tears down.
        job = nullptr;
        lock.lock();
        shared->busy = false;
        shared->idle.notify_all();
    }
}

} // namespace studio::build
