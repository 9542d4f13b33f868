#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace studio::build {

// One long-lived thread that runs builds one after another. Starting a thread for every build cost 3–4 ms
// on a loaded virtual machine, most of the service's own share of a build.
class BuildWorker {
  public:
    BuildWorker() = default;
    // Ends the thread as `finish` does, with no patience: an idle thread is joined, a busy one let go.
    ~BuildWorker();
    BuildWorker(const BuildWorker&) = delete;
    BuildWorker& operator=(const BuildWorker&) = delete;

    // Queues the job, starting the thread on first use. Throws std::system_error when no thread can start;
    // the next call tries again.
    void run(std::move_only_function<void()> job);

    // Asks the thread to end after its queued jobs and waits up to `patience` for them; joins the thread when
    // they ended and returns true. Otherwise lets the thread go on alone (a tool that ignores even SIGKILL must
    // not hold up whoever drops the service) and returns false.
    bool finish(std::chrono::milliseconds patience);

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::move_only_function<void()>> jobs;
        bool busy = false;
        bool closing = false;
    };
    static void serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

} // namespace studio::build
