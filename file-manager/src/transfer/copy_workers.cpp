/*
 * Tasks pass through one queue guarded by lock_: run() appends at the back and wakes one thread,
 * and the threads loop in serve(), taking from the front. Tasks start in queue order but may
 * finish in another.
 */
#include "copy_workers.hpp"

#include <core/thread_name.hpp>

namespace file_manager::copying {

CopyWorkers::CopyWorkers(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { serve(); });
    }
}

CopyWorkers::~CopyWorkers() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void CopyWorkers::run(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void CopyWorkers::serve() {
    core::name_this_thread("fm-copy-worker");
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return ending_ || !tasks_.empty(); });
            // The wait ends with an empty queue only once ending_ is set, so queued tasks still
            // run first.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace file_manager::copying
