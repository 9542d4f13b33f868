#pragma once

// One read helper's replies. The helper's reader thread reads them and turns each into an event
// for the client; while the client's own thread waits for an answer, that thread reads them
// instead, so that a reply wakes only the thread that wants it rather than the reader thread first
// and the client after it. One thread reads at a time, a whole frame per turn, and each frame is
// delivered before the next is read, so events keep the order of the stream.

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace editor::fs_agent {

class ReplyStream {
  public:
    // Takes the descriptor (the helper's standard output) and closes it when the last holder lets go.
    // `woken` (not taken) is what another thread makes readable to end a caller's wait early.
    ReplyStream(int fd, std::uint64_t generation, int woken = -1);
    ReplyStream(const ReplyStream&) = delete;
    ReplyStream& operator=(const ReplyStream&) = delete;
    ~ReplyStream();

    std::uint64_t generation() const { return generation_; }

    // Hands one reply on; false when nobody takes replies any more.
    using Delivery = std::function<bool(Reply)>;

    // The reader thread's body: delivers replies until the stream ends, and gives why it ended, or
    // nothing when a delivery was refused. Steps aside while a caller reads.
    std::optional<std::string> run_reader(const Delivery& deliver);

    enum class Waited : std::uint8_t {
        Delivered,    // a reply was read and delivered on the calling thread
        Woken,        // `woken` became readable: another thread has news for the caller
        TimedOut,     // the deadline passed first
        LeftToReader, // the stream ended or broke: the reader thread reports it
    };
    // The waiting client's thread: reads the next reply itself, or returns when `woken` becomes
    // readable or the deadline passes.
    Waited read_while_waiting(std::chrono::steady_clock::time_point deadline, const Delivery& deliver);

    // For tests: called on a waiting caller's thread each time it has taken the turn to read, before it first looks
    // at the pipe, so a test can let the helper answer only once the caller is the one to read it. Set it while no
    // stream is read; empty to end it.
    static void set_caller_reading_hook(std::function<void()> hook);

  private:
    enum class Ready : std::uint8_t { Data, End, Nothing };
    // Whether a frame can be read now without waiting for its first byte; `reading_` is held.
    Ready ready_now();
    // Reads the next frame; `reading_` is held.
    std::expected<std::optional<Reply>, FrameError> read_reply();
    void wake_reader();
    struct CallerWoken {
        bool pipe = false;           // the pipe has bytes or has ended
        bool pipe_has_bytes = false; // bytes, not only its end
        bool news = false;           // `woken` became readable
    };
    // The caller's wait for the pipe or `woken`, until the deadline.
    CallerWoken caller_wait(std::chrono::steady_clock::time_point deadline);

    int fd_;
    int woken_fd_;     // the caller's, or -1
    int wake_fd_;      // an eventfd that gets the reader thread out of its wait for the pipe, or -1
    int caller_waits_; // the waiting caller's epoll set (the pipe and woken_fd_), or -1 for plain polls
    int reader_waits_; // the reader thread's epoll set (the pipe and wake_fd_), or -1 for plain polls
    std::uint64_t generation_;

    std::mutex reading_; // held while a frame is read and delivered; guards what follows
    BufferedFdSource source_;
    BodyBuffer body_;
    std::uint64_t frames_read_ = 0;     // frames read so far, by either thread
    std::optional<std::string> broken_; // why a caller stopped reading a stream that broke
    bool ended_ = false;

    std::mutex turn_mutex_;
    std::condition_variable turn_free_;
    std::atomic<bool> caller_waiting_{false}; // changed under turn_mutex_
};

} // namespace editor::fs_agent
