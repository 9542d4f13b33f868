#pragma once

// The helper's way out for replies, one whole frame at a time on the reply descriptor. A small
// frame is written at once by the thread that made it when nothing else is being written, which
// saves waking the writer thread on the common path; every other frame waits in a queue for the
// writer. Queued frames are held within a memory budget: a worker that finds the queue over it
// waits, so a client that reads slowly slows the helper down instead of growing it. Nothing is
// dropped until writing fails.

#include <editor/fs_agent/body_codec.hpp>
#include <editor/fs_agent/held_file.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace editor::fs_agent {

// One reply frame: `head`, then `tail` (a file's bytes, kept apart so they are not copied), then
// the bytes of `file`, sent from its descriptor.
struct OutgoingFrame {
    Bytes head;
    Bytes tail;
    HeldFile file;

    std::size_t size() const { return head.size() + tail.size() + static_cast<std::size_t>(file.size()); }
};

class ReplyOutlet {
  public:
    static constexpr std::size_t default_budget = std::size_t{512} << 20;
    // Frames up to this size fit a pipe's buffer and are written by their sender when it can.
    static constexpr std::size_t direct_limit = std::size_t{64} << 10;

    // Writes to `fd`, which the writer closes when it ends.
    explicit ReplyOutlet(int fd, std::size_t budget = default_budget) : fd_(fd), budget_(budget) {}
    ReplyOutlet(const ReplyOutlet&) = delete;
    ReplyOutlet& operator=(const ReplyOutlet&) = delete;

    // Waits while the queued frames hold more than the budget (unless `may_wait` is false, for
    // small refusals that must not hold up the thread reading requests), then writes or queues
    // the frame. Once a write has failed, frames are dropped without a word.
    void send(OutgoingFrame frame, bool may_wait = true);
    // The writer thread's body: writes queued frames until a write fails, or until `finish` was
    // called and the queue is empty; then closes the descriptor.
    void run_writer();
    // No more frames will be sent.
    void finish();

    // The most bytes the queue has held at once.
    std::size_t peak_held();

  private:
    bool write_out(const OutgoingFrame& frame);

    std::mutex mutex_;
    std::condition_variable work_; // for the writer: a frame was queued, or the descriptor came free
    std::condition_variable room_; // for senders: the queue shrank, or writing failed
    std::deque<OutgoingFrame> queue_;
    std::size_t held_ = 0;
    std::size_t peak_held_ = 0;
    bool writing_ = false;
    bool broken_ = false;
    bool finished_ = false;
    int fd_;
    std::size_t budget_;
};

} // namespace editor::fs_agent
