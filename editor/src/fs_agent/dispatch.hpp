#pragma once

// The helper's waiting and running requests: scopes take turns, at most two requests of one
// scope run at once, and at most 256 wait.
//
// It also decides who reads the helper's input. Idle workers wait together in one epoll set on the
// input, armed for one event at a time, and on a wake-up counter for queued work: the system wakes
// one of them per request, and that worker reads the request and runs it itself. The input is armed
// again as soon as the request is read, so a request that takes long (a hung mount) leaves the next
// one to another idle worker, while one request at a time wakes only the worker that answers it.
// The main thread reads only when no worker is idle, so the end of the input is seen even while
// every worker is busy.

#include <editor/fs_agent/protocol.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace editor::fs_agent {

class Dispatch {
  public:
    static constexpr std::size_t max_waiting = 256;
    static constexpr std::size_t max_running_per_scope = 2;

    // `workers` idle workers will wait for `input` (a descriptor, or -1 for none) and for queued work.
    explicit Dispatch(int input = -1, std::size_t workers = 0);
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    ~Dispatch();

    // Queues a request; false (the request is handed back untouched) when 256 already wait.
    bool push(Request& request);
    // The next request that may run, counted as running and its worker no longer idle; none when
    // nothing waiting may run yet.
    std::optional<Request> take();
    // Marks one request of the scope as answered; its worker is idle again.
    void finish(const FsScope& scope);

    std::size_t waiting();

    enum class Woken : std::uint8_t { Input, Work };
    // An idle worker waits until the input has something to read (it is then disarmed until `rearm`)
    // or queued work may wait for it.
    Woken wait();
    // Arms the input for the next idle worker.
    void rearm();

    // The main thread: waits until no worker is idle to read (or reads at once, when the idle workers
    // cannot watch the input); false once the input has ended.
    bool main_turn();
    // A frame was read: queues its request (false, with the request handed back, when 256 already
    // wait). A worker passes `run_next` and takes the next request it may run into it, counted as
    // running. `more_input` says that further bytes were read and wait in the reader's buffer.
    bool finish_reading(Request& request, std::optional<Request>* run_next, bool more_input);
    // Whether the last frame read left further bytes in the reader's buffer, which no event on the
    // input announces.
    bool input_buffered();
    // The reader met the end of the input or a bad frame: nobody reads again, and the main thread
    // is told.
    void input_ended(int status);
    bool ended();
    // The exit status given to input_ended.
    int end_status();

  private:
    bool take_one(Request& out);
    bool push_locked(Request& request);
    // After a request was taken: whether another idle worker should come for what still waits.
    bool others_needed_locked() const;
    // Who to wake once the lock is released, after a worker took a request.
    struct Wakes {
        bool others = false;
        bool main = false;
    };
    // Takes the next request that may run; when that leaves no worker idle, the main thread is to read.
    bool take_for_worker_locked(std::optional<Request>& taken, Wakes& wakes);
    void send(const Wakes& wakes);
    void signal_work();

    std::mutex mutex_;
    std::condition_variable main_wake_;
    std::size_t idle_workers_;
    bool ended_ = false;
    int status_ = 0;
    std::deque<FsScope> turns_;
    std::unordered_map<FsScope, std::deque<Request>, FsScopeHash> queued_;
    std::unordered_map<FsScope, std::size_t, FsScopeHash> running_;
    std::size_t queued_total_ = 0;
    bool more_input_ = false;

    int input_;
    int work_fd_ = -1; // an eventfd, counted up when queued work may wait for an idle worker
    int waits_ = -1;   // the idle workers' epoll set
    // False for an input that epoll cannot watch (a regular file, /dev/null): the main thread reads it all.
    bool input_watched_ = false;
};

} // namespace editor::fs_agent
