#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Byte chunks between a pseudo-terminal's thread and its owner. With a capacity the producer waits while
// the queue is full, so a flood of output holds the shell back instead of growing memory. A producer that found
// the queue full waits until half of it has been taken, so a flood hands over in batches rather than one chunk
// per wake-up on each side. The consumer also counts the drains it finished, so that whoever wakes it for the next
// one waits until the last is over instead of waking it once per chunk that drain took.
namespace term {

class ChunkQueue {
  public:
    explicit ChunkQueue(std::size_t capacity = 0, std::size_t byte_limit = 0)
        : capacity_(capacity), byte_limit_(byte_limit) {}

    // Waits while full; false when the consumer has gone.
    bool push(std::string chunk);
    // Never waits: false (and the chunk dropped) when the consumer has gone or the queue holds its byte limit.
    bool offer(std::string chunk);
    // The next chunk, waiting up to `timeout`; none when there is none yet or the queue has ended.
    std::optional<std::string> pop_for(std::chrono::milliseconds timeout);
    // Waits for the next chunk; none once the producer has finished and the queue is empty, or on close.
    std::optional<std::string> pop_wait();
    std::optional<std::string> try_pop();
    // Waits up to `timeout` until a chunk is there or the queue has ended; true when either holds.
    bool wait_readable(std::chrono::milliseconds timeout);
    // The producer is done: the consumer sees the end after the queued chunks.
    void finish();
    // The consumer is gone: pushes fail and a waiting producer wakes.
    void close();
    bool ended() const; // finished and empty
    std::size_t size() const;
    // How many chunks the consumer has taken so far.
    std::size_t taken() const;
    // The consumer finished one drain (it took what it would for now, perhaps nothing).
    void note_drained();
    // How many drains the consumer has finished so far.
    std::size_t drains() const;
    // Waits up to `timeout` until more than `count` drains have finished in all, or the queue has ended or
    // closed; true unless the time ran out.
    bool wait_drained_past(std::size_t count, std::chrono::milliseconds timeout);

  private:
    std::optional<std::string> take_front(std::unique_lock<std::mutex>& lock);

    std::size_t capacity_;
    std::size_t byte_limit_;
    std::size_t bytes_ = 0;
    std::size_t taken_ = 0;
    std::size_t drains_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable not_empty_, not_full_, was_drained_;
    std::deque<std::string> chunks_;
    bool finished_ = false, closed_ = false, producer_waiting_ = false;
};

} // namespace term
