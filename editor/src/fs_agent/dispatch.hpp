#pragma once

// The helper's waiting and running requests: scopes take turns, at most two requests of one
// scope run at once, and at most 256 wait.
//
// It also hands out the reading of requests. One thread at a time reads the helper's input: a
// worker with nothing to run when nobody reads, otherwise the main thread. A worker that has read a
// request usually runs it itself while another idle thread takes over the reading, so a request
// does not wait for a second thread to wake up before it runs. The main thread reads only when no
// worker is idle, so the end of the input is seen even while every worker is busy.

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

    // Queues a request; false (the request is handed back untouched) when 256 already wait.
    bool push(Request& request);
    // Waits for the next request a worker may run and counts it as running.
    Request take();
    // Marks one request of the scope as answered.
    void finish(const FsScope& scope);

    std::size_t waiting();

    // What a worker does next: run a request, or read the next one.
    struct Turn {
        bool read = false;
        Request request; // when not reading; counted as running
    };
    // Waits until this worker has a request to run or the reading falls to it.
    Turn next_turn();
    // The main thread: waits until the reading falls to it; false once the input has ended.
    bool main_turn();
    // The reader is done with one frame: queues its request (false, with the request handed back,
    // when 256 already wait) and passes the reading on. A worker passes `run_next` and takes the
    // next request it may run into it, counted as running, before anyone else is woken.
    bool finish_reading(Request* request, std::optional<Request>* run_next = nullptr);
    // The reader met the end of the input or a bad frame: nobody reads again, and the main thread
    // is told.
    void input_ended(int status);
    // The exit status given to input_ended.
    int end_status();

  private:
    bool take_one(Request& out);
    bool push_locked(Request& request);
    // Hands the reading to a waiting worker, else to the main thread when no worker is idle.
    void pass_reading();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable main_wake_;
    std::size_t sleepers_ = 0;
    std::size_t idle_workers_ = 0; // workers in next_turn, asleep or not
    bool reading_ = true;          // nobody reads until the first finish_reading opens the input
    bool ended_ = false;
    int status_ = 0;
    std::deque<FsScope> turns_;
    std::unordered_map<FsScope, std::deque<Request>, FsScopeHash> queued_;
    std::unordered_map<FsScope, std::size_t, FsScopeHash> running_;
    std::size_t queued_total_ = 0;
};

} // namespace editor::fs_agent
