#include "build/build_worker.hpp"

#include <core/thread_name.hpp>

#include <thread>

namespace studio::build {

BuildWorker::~BuildWorker() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_one();
}

void BuildWorker::run(std::move_only_function<void()> job) {
    if (!started_) {
        std::thread([shared = shared_] { serve(shared); }).detach();
        started_ = true;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

void BuildWorker::serve(const std::shared_ptr<Shared>& shared) {
    core::name_this_thread("build");
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
        if (shared->jobs.empty())
            return;
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace studio::build
