/*
 * Runs queued jobs on detached threads that share one block of state. start queues a job and may
 * add a thread, work is the loop of each thread, and shutdown sets the stop flag, empties the
 * queue and waits for running jobs. The mutex guards the queue and the counters, and is released
 * while a job runs.
 */
#include "job_pool.hpp"

#include <thread>

namespace gui {

JobPool::JobPool(int max_threads) : shared_(std::make_shared<Shared>()), max_threads_(max_threads) {}

JobPool::~JobPool() {
    shutdown(std::chrono::milliseconds(0));
}

void JobPool::start(std::function<void()> job) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopping)
        return;
    shared_->queue.push_back(std::move(job));
    // A new thread only when every idle one already has a job waiting for it.
    if (static_cast<int>(shared_->queue.size()) > shared_->idle && shared_->threads < max_threads_) {
        // Counted under the lock before the thread runs, so that a burst of starts cannot exceed
        // the limit.
        ++shared_->threads;
        // The thread holds its own shared_ptr, so the state outlives the pool when a job is
        // abandoned.
        std::thread([shared = shared_] { work(shared); }).detach();
    }
    lock.unlock();
    shared_->work.notify_one();
}

void JobPool::work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        shared->work.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        --shared->idle;
        if (shared->stopping)
            break;
        auto job = std::move(shared->queue.front());
        shared->queue.pop_front();
        ++shared->running;
        lock.unlock();
        // A job must not throw: an exception leaving the thread ends the program.
        job();
        job = nullptr; // its captures go before the pool counts the job as done
        lock.lock();
        if (--shared->running == 0)
            shared->done.notify_all();
    }
    --shared->threads;
}

bool JobPool::shutdown(std::chrono::milliseconds grace) {
    // Takes the jobs that never started, so that their captures are destroyed after the unlock.
    std::deque<std::function<void()>> dropped;
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->queue);
    shared_->work.notify_all();
    const bool ended = shared_->done.wait_for(lock, grace, [&] { return shared_->running == 0; });
    lock.unlock();
    return ended;
}

} // namespace gui
