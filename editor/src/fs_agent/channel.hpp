/*
 * Passes values through one Shared block, whose mutex guards the queue, the sender count and the
 * receiver flag. A send pushes and signals `ready`; a receive pops and signals `space`, where
 * senders to a full channel wait. The last Sender to detach wakes the receiver, which still gets
 * what is queued before it learns of the end. A closing Receiver wakes the blocked senders and
 * drops what is queued.
 */
#pragma once

// A small multi-producer, single-consumer channel, optionally bounded. A receiver learns when
// every sender is gone; a sender learns when the receiver is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace editor::fs_agent::chan {

enum class SendStatus { Sent, Full, Closed };
enum class TryStatus { Received, Empty, Disconnected };

template <typename T> struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable space;
    std::deque<T> queue;
    std::size_t capacity = 0; // 0: unbounded
    std::size_t senders = 0;
    bool receiver_alive = true;
};

template <typename T> class Sender {
  public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    // The count moves along with the pointer: `other` is left null, so its destructor subtracts
    // nothing.
    Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
    // By value, so the new channel is counted before the old one is left: assigning a lone sender
    // to itself goes from 1 to 2 and back to 1, not through 0, which would read as the end.
    Sender& operator=(Sender other) {
        detach();
        shared_ = std::move(other.shared_);
        return *this;
    }
    ~Sender() { detach(); }

    // Never waits: a full bounded channel gives Full.
    SendStatus try_send(T value) {
        if (!shared_) {
            return SendStatus::Closed;
        }
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) {
                return SendStatus::Closed;
            }
            // Capacity 2 with two values queued gives Full; capacity 0 skips the test.
            if (shared_->capacity != 0 && shared_->queue.size() >= shared_->capacity) {
                return SendStatus::Full;
            }
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return SendStatus::Sent;
    }

    // Waits while a bounded channel is full; false when the receiver is gone.
    bool send(T value) {
        if (!shared_) {
            return false;
        }
        {
            std::unique_lock lock(shared_->mutex);
            shared_->space.wait(lock, [&] {
                return !shared_->receiver_alive || shared_->capacity == 0 || shared_->queue.size() < shared_->capacity;
            });
            // close() empties the queue, so there may be room here and still no receiver: the flag
            // decides.
            if (!shared_->receiver_alive) {
                return false;
            }
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return true;
    }

    explicit operator bool() const { return shared_ != nullptr; }
    void reset() { detach(); }

  private:
    void attach() {
        if (shared_) {
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
    }
    void detach() {
        if (!shared_) {
            return;
        }
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        // Sent on each detach; the waiting side checks the count itself and sleeps on while other
        // senders remain.
        shared_->ready.notify_all();
        shared_.reset();
    }

    std::shared_ptr<Shared<T>> shared_;
};

template <typename T> class Receiver {
  public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        shared_ = std::move(other.shared_);
        return *this;
    }
    ~Receiver() { close(); }

    // Waits for a value; nothing once the channel is empty and every sender is gone.
    std::optional<T> recv() {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        // Empty after the wait means no sender is left; values queued before that are handed out
        // first.
        if (shared_->queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        lock.unlock();
        shared_->space.notify_one();
        return value;
    }

    // Waits until a value is there or every sender is gone, at most `timeout`; true if so.
    bool wait_for(std::chrono::nanoseconds timeout) {
        std::unique_lock lock(shared_->mutex);
        const auto ready = [&] { return !shared_->queue.empty() || shared_->senders == 0; };
        // A look without waiting costs no system call.
        if (timeout <= std::chrono::nanoseconds::zero()) {
            return ready();
        }
        return shared_->ready.wait_for(lock, timeout, ready);
    }

    TryStatus try_recv(std::optional<T>& out) {
        std::lock_guard lock(shared_->mutex);
        // The queue comes before the count, so Disconnected is given only once nothing is left to
        // take.
        if (!shared_->queue.empty()) {
            out.emplace(std::move(shared_->queue.front()));
            shared_->queue.pop_front();
            shared_->space.notify_one();
            return TryStatus::Received;
        }
        return shared_->senders == 0 ? TryStatus::Disconnected : TryStatus::Empty;
    }

    void close() {
        if (!shared_) {
            return;
        }
        // Declared outside the lock so that the values are destroyed after it is released: one
        // that holds a Sender of this channel would lock the same mutex again in detach().
        std::deque<T> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            dropped.swap(shared_->queue);
        }
        shared_->space.notify_all();
        shared_.reset();
    }

  private:
    std::shared_ptr<Shared<T>> shared_;
};

template <typename T> std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = 0) {
    auto shared = std::make_shared<Shared<T>>();
    // Set before either end exists, so no lock is needed.
    shared->capacity = capacity;
    return {Sender<T>(shared), Receiver<T>(shared)};
}

} // namespace editor::fs_agent::chan
