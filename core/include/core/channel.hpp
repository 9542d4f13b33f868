#pragma once

// Channels between threads.
//
//   auto [tx, rx] = core::channel<Result>();      // many senders (copy `tx`), one receiver
//   std::thread([tx] { tx.send(work()); }).detach();
//   auto r = rx.try_recv();   // a value, RecvError::Empty, or RecvError::Disconnected once every
//                             // sender is gone and the queue is empty
//
//   auto [reply, answer] = core::reply<int>();    // one value, once; a dropped ReplySender reads as
//                                                 // Disconnected ("the worker ended without a result")

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace core {

enum class RecvError { Empty, Disconnected, Timeout };

namespace detail {

template <class T> struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

} // namespace detail

template <class T> class Receiver;

template <class T> class Sender {
  public:
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            detach();
            state_ = other.state_;
            attach();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // False (and the value is dropped) when the receiver is gone.
    bool send(T value) const {
        if (!state_) {
            return false;
        }
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) {
                return false;
            }
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

    bool receiver_alive() const {
        if (!state_) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

  private:
    template <class U> friend std::pair<Sender<U>, Receiver<U>> channel();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
    void attach() {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    void detach() {
        if (!state_) {
            return;
        }
        bool last;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) {
            state_->ready.notify_all();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T> class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    std::expected<T, RecvError> try_recv() {
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    // Waits for a value; Disconnected once the queue is empty and no sender is left.
    std::expected<T, RecvError> recv() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take_locked();
    }

    std::expected<T, RecvError> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(state_->mutex);
        bool woke =
            state_->ready.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (!woke) {
            return std::unexpected(RecvError::Timeout);
        }
        return take_locked();
    }

    // True once every sender is gone (values may still be queued).
    bool senders_gone() const {
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0;
    }

  private:
    template <class U> friend std::pair<Sender<U>, Receiver<U>> channel();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::expected<T, RecvError> take_locked() {
        if (!state_->queue.empty()) {
            T value = std::move(state_->queue.front());
            state_->queue.pop_front();
            return value;
        }
        return std::unexpected(state_->senders == 0 ? RecvError::Disconnected : RecvError::Empty);
    }
    void close() {
        if (!state_) {
            return;
        }
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->queue.clear();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

// A one-shot reply: the sending half can be used once (it is consumed by `send`).
template <class T> class ReplySender {
  public:
    explicit ReplySender(Sender<T> sender) : sender_(std::move(sender)) {}
    bool send(T value) && {
        bool delivered = sender_->send(std::move(value));
        sender_.reset();
        return delivered;
    }

  private:
    std::optional<Sender<T>> sender_;
};

template <class T> using ReplyReceiver = Receiver<T>;

template <class T> std::pair<ReplySender<T>, ReplyReceiver<T>> reply() {
    auto [tx, rx] = channel<T>();
    return {ReplySender<T>(std::move(tx)), std::move(rx)};
}

} // namespace core
