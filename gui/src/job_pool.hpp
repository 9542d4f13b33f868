#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace gui {

// A bounded pool of detached worker threads for blocking jobs. Shutdown drops the jobs that have
// not started and waits a short grace for the running ones; a job still running after it (stuck
// on a dead network folder, say) is abandoned, so it cannot keep the program from quitting.
class JobPool {
  public:
    explicit JobPool(int max_threads);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    void start(std::function<void()> job);
    // True when every running job ended within the grace.
    bool shutdown(std::chrono::milliseconds grace);
    int max_threads() const { return max_threads_; }

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable work;
        std::condition_variable done;
        std::deque<std::function<void()>> queue;
        int threads = 0;
        int idle = 0;
        int running = 0;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    int max_threads_;
};

} // namespace gui
