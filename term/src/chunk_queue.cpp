/*
 * Passes strings in order from producing threads to a reader, with one mutex over all the state.
 * push waits when the queue is full, offer refuses instead, and the pops end in take_front, which
 * also wakes a waiting producer. After finish the reader can still empty the queue; close drops
 * what is left.
 */
#include "term/chunk_queue.hpp"

namespace term {

bool ChunkQueue::push(std::string chunk) {
    std::unique_lock lock(mutex_);
    // A capacity of 0 means no limit. A full queue must fall to half before the producer goes on:
    // with capacity 8 it sleeps at 8 chunks and resumes at 4, so it isn't woken for every chunk.
    if (capacity_ != 0 && chunks_.size() >= capacity_) {
        producer_waiting_ = true;
        not_full_.wait(lock, [&] { return closed_ || chunks_.size() <= capacity_ / 2; });
        producer_waiting_ = false;
    }
    if (closed_)
        return false;
    bytes_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    lock.unlock();
    not_empty_.notify_one();
    return true;
}

bool ChunkQueue::offer(std::string chunk) {
    std::unique_lock lock(mutex_);
    if (closed_ || (byte_limit_ != 0 && bytes_ + chunk.size() > byte_limit_))
        return false;
    bytes_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    lock.unlock();
    not_empty_.notify_one();
    return true;
}

// Expects the lock held and releases it before signalling, so the woken producer doesn't run
// straight into a locked mutex. An empty queue gives none, whether the wait timed out or the queue
// has ended.
std::optional<std::string> ChunkQueue::take_front(std::unique_lock<std::mutex>& lock) {
    if (chunks_.empty())
        return std::nullopt;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    bytes_ -= chunk.size();
    ++taken_;
    const bool wake_producer = producer_waiting_ && chunks_.size() <= capacity_ / 2;
    lock.unlock();
    if (wake_producer)
        not_full_.notify_one();
    return chunk;
}

std::optional<std::string> ChunkQueue::pop_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    not_empty_.wait_for(lock, timeout, [&] { return closed_ || finished_ || !chunks_.empty(); });
    return take_front(lock);
}

std::optional<std::string> ChunkQueue::pop_wait() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || finished_ || !chunks_.empty(); });
    return take_front(lock);
}

// True also once the queue is finished or closed, so it doesn't promise a chunk.
bool ChunkQueue::wait_readable(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return not_empty_.wait_for(lock, timeout, [&] { return closed_ || finished_ || !chunks_.empty(); });
}

std::optional<std::string> ChunkQueue::try_pop() {
    return pop_for(std::chrono::milliseconds(0));
}

void ChunkQueue::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    not_empty_.notify_all();
    was_drained_.notify_all();
}

void ChunkQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        chunks_.clear();
        bytes_ = 0;
    }
    not_full_.notify_all();
    not_empty_.notify_all();
    was_drained_.notify_all();
}

bool ChunkQueue::ended() const {
    std::lock_guard lock(mutex_);
    return (finished_ || closed_) && chunks_.empty();
}

std::size_t ChunkQueue::taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

void ChunkQueue::note_drained() {
    {
        std::lock_guard lock(mutex_);
        ++drains_;
    }
    was_drained_.notify_all();
}

std::size_t ChunkQueue::drains() const {
    std::lock_guard lock(mutex_);
    return drains_;
}

// Read drains() first and pass it as the count: with 3, this returns at the fourth note_drained.
// Taking the last chunk after finish signals nothing here, so the reader must still call
// note_drained.
bool ChunkQueue::wait_drained_past(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return was_drained_.wait_for(lock, timeout,
                                 [&] { return drains_ > count || closed_ || (finished_ && chunks_.empty()); });
}

std::size_t ChunkQueue::size() const {
    std::lock_guard lock(mutex_);
    return chunks_.size();
}

} // namespace term
