/*
 * Puts reply frames on one descriptor from several threads without mixing their bytes. A sender
 * either claims the descriptor through `writing_` and writes with the mutex released, or queues
 * its frame for the writer thread. `held_` counts queued bytes, including the frame the writer is
 * writing, and makes senders wait. A failed write sets `broken_`, which wakes waiting senders and
 * ends the writer.
 */
#include "reply_outlet.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/uio.h>
#include <unistd.h>

namespace editor::fs_agent {

bool ReplyOutlet::write_out(const OutgoingFrame& frame) {
    std::size_t head_left = frame.head.size();
    std::size_t tail_left = frame.tail.size();
    while (head_left + tail_left > 0) {
        iovec parts[2];
        int count = 0;
        if (head_left > 0) {
            parts[count++] = {const_cast<std::uint8_t*>(frame.head.data() + frame.head.size() - head_left), head_left};
        }
        if (tail_left > 0) {
            parts[count++] = {const_cast<std::uint8_t*>(frame.tail.data() + frame.tail.size() - tail_left), tail_left};
        }
        // A short write may end in either part. With 10 head and 100 tail bytes, a result of 30
        // leaves head 0 and tail 80, so the next round starts at tail byte 20.
        const ssize_t written = ::writev(fd_, parts, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        const auto done = static_cast<std::size_t>(written);
        const std::size_t from_head = std::min(done, head_left);
        head_left -= from_head;
        tail_left -= done - from_head;
    }
    return !frame.file || frame.file.send_to(fd_);
}

void ReplyOutlet::send(OutgoingFrame frame, bool may_wait) {
    std::unique_lock lock(mutex_);
    // The frame's own size is not counted here, so even one larger than the budget passes once the
    // queue is within it.
    if (may_wait) {
        room_.wait(lock, [&] { return broken_ || held_ <= budget_; });
    }
    if (broken_) {
        return;
    }
    // The queue must be empty too, or this frame would overtake earlier ones.
    if (!writing_ && queue_.empty() && frame.size() <= direct_limit) {
        writing_ = true;
        lock.unlock();
        const bool written = write_out(frame);
        lock.lock();
        writing_ = false;
        if (!written) {
            broken_ = true;
            room_.notify_all();
        }
        // The writer waits for the descriptor only with frames queued, or to close it; otherwise it
        // sleeps on, and waking it would only cost the next reply time.
        if (broken_ || finished_ || !queue_.empty()) {
            work_.notify_one();
        }
        return;
    }
    held_ += frame.size();
    peak_held_ = std::max(peak_held_, held_);
    queue_.push_back(std::move(frame));
    lock.unlock();
    work_.notify_one();
}

void ReplyOutlet::run_writer() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return broken_ || (!writing_ && !queue_.empty()) || (finished_ && queue_.empty()); });
        if (broken_ || queue_.empty()) {
            break;
        }
        OutgoingFrame frame = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        const bool written = write_out(frame);
        const std::size_t size = frame.size();
        // Frees the frame's bytes before `held_` drops and lets a waiting sender add more.
        frame = {};
        lock.lock();
        writing_ = false;
        held_ -= size;
        if (!written) {
            broken_ = true;
        }
        room_.notify_all();
    }
    // Senders drop their frames from now on; one may still be writing its own.
    broken_ = true;
    room_.notify_all();
    // Closing during a sender's direct write could send its remaining bytes to a reused descriptor
    // number.
    work_.wait(lock, [&] { return !writing_; });
    queue_.clear();
    ::close(fd_);
}

void ReplyOutlet::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    work_.notify_one();
}

std::size_t ReplyOutlet::peak_held() {
    std::lock_guard lock(mutex_);
    return peak_held_;
}

} // namespace editor::fs_agent
