#include "parallel_split.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace text::detail {

namespace {

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Threads taking part, the calling one included. Loading is bound by memory more than by arithmetic, and
// on a busy machine every extra worker is one more that may be descheduled while holding a task; measured
// on 8 cores, four was the best.
constexpr std::size_t kMaxThreads = 4;
// How long a worker watches for the next job before it sleeps.
constexpr auto kWatchTime = std::chrono::microseconds(200);

struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};

    void drain() {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            (*task)(i);
        }
    }
};

// Workers sleep until a job is posted. After a job they watch for the next one for a moment before
// sleeping again, since loading runs a few split jobs back to back (checking, then counting).
class WorkerPool {
public:
    static WorkerPool& instance() {
        // Never destroyed: the workers live as long as the process.
        static WorkerPool* pool = new WorkerPool;
        return *pool;
    }

    void run(std::size_t count, const std::function<void(std::size_t)>& task,
             const std::function<void()>& alongside) {
        Job job;
        job.task = &task;
        job.count = count;
        std::unique_lock<std::mutex> own(running_, std::try_to_lock);
        if (!own.owns_lock() || workers_ == 0) {
            // Another thread is using the pool; this job runs here alone.
            if (alongside) alongside();
            job.drain();
            return;
        }
        // The calling thread never waits for a lock a descheduled worker might hold. Waking without the lock
        // may miss a worker that is just going to sleep; the job then runs without it.
        job_.store(&job);
        generation_.fetch_add(1);
        wake_.notify_all();
        std::exception_ptr failed;
        try {
            if (alongside) alongside();
        } catch (...) {
            // The workers may be using the job: it is finished before the failure goes on.
            failed = std::current_exception();
        }
        job.drain();
        job_.store(nullptr);
        // Workers still inside the job are finishing one task each. (A worker counts itself active before
        // it looks for the job, so once job_ is cleared no new one can enter.)
        while (active_.load() != 0) pause_briefly();
        if (failed) std::rethrow_exception(failed);
    }

private:
    WorkerPool() {
        std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
        for (std::size_t i = 1; i < threads; ++i) {
            try {
                std::thread([this] { work(); }).detach();
                ++workers_;
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    void work() {
        std::uint64_t seen = 0;
        for (;;) {
            auto watch_until = std::chrono::steady_clock::now() + kWatchTime;
            while (generation_.load() == seen &&
                   std::chrono::steady_clock::now() < watch_until) {
                for (int i = 0; i < 64; ++i) pause_briefly();
            }
            if (generation_.load() == seen) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_.load() != seen; });
            }
            seen = generation_.load();
            active_.fetch_add(1);
            if (Job* job = job_.load()) job->drain();
            active_.fetch_sub(1);
        }
    }

    std::mutex running_; // held by the thread whose job the pool is running
    std::mutex mutex_;   // for sleeping workers
    std::condition_variable wake_;
    std::atomic<Job*> job_{nullptr};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> active_{0};
    std::size_t workers_ = 0;
};

} // namespace

std::size_t tasks_for(std::size_t bytes) {
    if (bytes < kSplitFromBytes) return 1;
    return bytes / kTaskBytes;
}

void run_tasks(std::size_t count, const std::function<void(std::size_t)>& task,
               const std::function<void()>& alongside) {
    if (count <= 1) {
        if (alongside) alongside();
        if (count == 1) task(0);
        return;
    }
    WorkerPool::instance().run(count, task, alongside);
}

} // namespace text::detail
