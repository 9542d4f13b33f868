#include "parallel_split.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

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

// Tasks the kernel could run right now on the whole machine, this thread included: the first number
// of the fourth field of /proc/loadavg ("running/total"). Nothing when it cannot be read. The file stays
// open and is read from its start each time: opening it costs several times more than the read, and
// loading asks before every job.
std::optional<std::size_t> runnable_now() {
    static const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[128];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    int spaces = 0;
    const char* at = text;
    while (*at != '\0' && spaces < 3) {
        if (*at++ == ' ')
            ++spaces;
    }
    std::size_t running = 0;
    const auto [end, error] = std::from_chars(at, text + got, running);
    if (error != std::errc() || end == at || *end != '/')
        return std::nullopt;
    return running;
}

std::atomic<bool> workers_allowed{true};

struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    // Workers that may still join; one that wakes when none are left does nothing.
    std::atomic<int> seats{0};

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

    void run(std::size_t count, const std::function<void(std::size_t)>& task, const std::function<void()>& alongside) {
        Job job;
        job.task = &task;
        job.count = count;
        std::unique_lock<std::mutex> own(running_, std::try_to_lock);
        const std::size_t helpers = own.owns_lock() ? idle_cores() : 0;
        if (helpers == 0) {
            // Another thread is using the pool, or no core is free to help: this job runs here alone.
            if (alongside)
                alongside();
            job.drain();
            return;
        }
        // The calling thread never waits for a lock a descheduled worker might hold. Waking without the lock
        // may miss a worker that is just going to sleep; the job then runs without it.
        job.seats.store(static_cast<int>(helpers));
        job_.store(&job);
        generation_.fetch_add(1);
        wake_.notify_all();
        std::exception_ptr failed;
        try {
            if (alongside)
                alongside();
        } catch (...) {
            // The workers may be using the job: it is finished before the failure goes on.
            failed = std::current_exception();
        }
        job.drain();
        job_.store(nullptr);
        // Workers still inside the job are finishing one task each. (A worker counts itself active before
        // it looks for the job, so once job_ is cleared no new one can enter.) One that lost its core
        // mid-task gets this thread's core sooner if it is offered.
        for (int spins = 0; active_.load() != 0; ++spins) {
            if (spins < 4096) {
                pause_briefly();
            } else {
                std::this_thread::yield();
            }
        }
        if (failed)
            std::rethrow_exception(failed);
    }

  private:
    // How many workers may help with a job now: on a machine whose cores are all busy, waking a worker
    // costs more than it saves (it may lose its core mid-task while this thread waits for it), so the
    // job runs on the calling thread alone.
    std::size_t idle_cores() const {
        if (workers_ == 0 || !workers_allowed.load(std::memory_order_relaxed))
            return 0;
        const auto running = runnable_now();
        if (!running)
            return workers_;
        const std::size_t ours = 1 + static_cast<std::size_t>(std::max(watching_.load(), 0));
        const std::size_t others = *running > ours ? *running - ours : 0;
        const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
        const std::size_t free = cores > others + 1 ? cores - others - 1 : 0;
        return std::min(free, workers_);
    }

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
            watching_.fetch_add(1);
            while (generation_.load() == seen && std::chrono::steady_clock::now() < watch_until) {
                for (int i = 0; i < 64; ++i)
                    pause_briefly();
            }
            watching_.fetch_sub(1);
            if (generation_.load() == seen) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_.load() != seen; });
            }
            seen = generation_.load();
            active_.fetch_add(1);
            if (Job* job = job_.load(); job != nullptr && job->seats.fetch_sub(1) > 0)
                job->drain();
            active_.fetch_sub(1);
        }
    }

    std::mutex running_; // held by the thread whose job the pool is running
    std::mutex mutex_;   // for sleeping workers
    std::condition_variable wake_;
    std::atomic<Job*> job_{nullptr};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> active_{0};
    std::atomic<int> watching_{0}; // workers looking for the next job instead of sleeping
    std::size_t workers_ = 0;
};

} // namespace

std::size_t tasks_for(std::size_t bytes) {
    if (bytes < kSplitFromBytes)
        return 1;
    return bytes / kTaskBytes;
}

void use_workers(bool allowed) {
    workers_allowed.store(allowed);
}

void run_tasks(std::size_t count, const std::function<void(std::size_t)>& task,
               const std::function<void()>& alongside) {
    if (count <= 1) {
        if (alongside)
            alongside();
        if (count == 1)
            task(0);
        return;
    }
    WorkerPool::instance().run(count, task, alongside);
}

} // namespace text::detail
