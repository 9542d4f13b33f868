#pragma once

// A few threads that copy small files side by side for one copy job. On one disk most of a small file's
// copy is the system creating, filling and naming the new file; several of those run at once where one
// after another they would wait on each other's journal and folder locks.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace file_manager::copying {

class CopyWorkers {
  public:
    explicit CopyWorkers(unsigned threads);
    CopyWorkers(const CopyWorkers&) = delete;
    CopyWorkers& operator=(const CopyWorkers&) = delete;
    // Runs what is still queued, then ends the threads.
    ~CopyWorkers();

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
    void run(std::function<void()> task);

  private:
    void serve();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

} // namespace file_manager::copying
