#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace studio::build {

// One long-lived thread that runs builds one after another. Starting a thread for every build cost 3–4 ms
// on a loaded virtual machine, most of the service's own share of a build.
class BuildWorker {
  public:
    BuildWorker() = default;
    // Asks the thread to end once its current job is done; never waits for it, so a hung tool cannot hold up
    // whoever drops the service.
    ~BuildWorker();
    BuildWorker(const BuildWorker&) = delete;
    BuildWorker& operator=(const BuildWorker&) = delete;

    // Queues the job, starting the thread on first use. Throws std::system_error when no thread can start;
    // the next call tries again.
    void run(std::move_only_function<void()> job);

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::move_only_function<void()>> jobs;
        bool closing = false;
    };
    static void serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool started_ = false;
};

} // namespace studio::build
