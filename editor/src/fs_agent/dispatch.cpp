/*
 * Shares queued requests out among scopes and decides which thread reads the input next. A worker
 * blocks in `wait`; news of input leads through `rearm` and `finish_reading`, news of work through
 * `take`, and `finish` closes both paths. Queue, running counts and idle count change together
 * under one mutex, while the wake-ups they call for are gathered in `Wakes` and sent after it is
 * released.
 */
#include "dispatch.hpp"

#include <cerrno>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace editor::fs_agent {

namespace {
constexpr std::uint64_t input_tag = 1;
constexpr std::uint64_t work_tag = 2;
} // namespace

Dispatch::Dispatch(int input, std::size_t workers)
    : idle_workers_(workers), input_(input), work_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      waits_(::epoll_create1(EPOLL_CLOEXEC)) {
    // The counter wakes one waiter per signal; the input, armed for one event, wakes one waiter
    // and then waits to be armed again by the worker that read it.
    epoll_event work{EPOLLIN | EPOLLET, {.u64 = work_tag}};
    if (waits_ >= 0 && work_fd_ >= 0) {
        (void)::epoll_ctl(waits_, EPOLL_CTL_ADD, work_fd_, &work);
    }
    if (waits_ >= 0 && input_ >= 0) {
        epoll_event readable{EPOLLIN | EPOLLONESHOT, {.u64 = input_tag}};
        input_watched_ = ::epoll_ctl(waits_, EPOLL_CTL_ADD, input_, &readable) == 0;
    }
}

Dispatch::~Dispatch() {
    if (waits_ >= 0) {
        ::close(waits_);
    }
    if (work_fd_ >= 0) {
        ::close(work_fd_);
    }
}

void Dispatch::signal_work() {
    if (work_fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)::write(work_fd_, &one, sizeof one);
    }
}

// The limit is tested before anything changes, so a refused request is still whole for the caller.
// A scope enters `turns_` only when its queue was empty, which keeps it there once however many
// requests it has.
bool Dispatch::push_locked(Request& request) {
    if (queued_total_ >= max_waiting) {
        return false;
    }
    auto& queue = queued_[request.scope];
    if (queue.empty()) {
        turns_.push_back(request.scope);
    }
    queue.push_back(std::move(request));
    ++queued_total_;
    return true;
}

bool Dispatch::push(Request& request) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!push_locked(request)) {
            return false;
        }
        // With no idle worker a signal is needless: whoever finishes next looks at the queue
        // itself.
        wake = idle_workers_ > 0;
    }
    if (wake) {
        signal_work();
    }
    return true;
}

// Wake-ups form a chain. With three requests queued and three workers idle, the first take leaves
// two of each and signals once; the worker so woken signals for the next. Bytes already buffered
// count as work too, since epoll cannot see them.
bool Dispatch::others_needed_locked() const {
    return (queued_total_ > 0 || more_input_) && idle_workers_ > 0;
}

bool Dispatch::input_buffered() {
    std::lock_guard lock(mutex_);
    return more_input_;
}

std::optional<Request> Dispatch::take() {
    Wakes wakes;
    std::optional<Request> taken;
    {
        std::lock_guard lock(mutex_);
        if (!take_for_worker_locked(taken, wakes)) {
            // Leaving without a signal ends the chain; otherwise requests held back by their
            // scope's limit would keep waking workers for nothing.
            return std::nullopt;
        }
        wakes.others = others_needed_locked();
    }
    send(wakes);
    return taken;
}

bool Dispatch::take_for_worker_locked(std::optional<Request>& taken, Wakes& wakes) {
    Request request;
    if (turns_.empty() || !take_one(request)) {
        return false;
    }
    taken.emplace(std::move(request));
    // The first test keeps the unsigned count from wrapping when there are no workers.
    if (idle_workers_ > 0 && --idle_workers_ == 0) {
        // The last idle worker is busy now: the main thread goes back to reading.
        wakes.main = !ended_;
    }
    return true;
}

void Dispatch::send(const Wakes& wakes) {
    if (wakes.others) {
        signal_work();
    }
    if (wakes.main) {
        main_wake_.notify_one();
    }
}

void Dispatch::finish(const FsScope& scope) {
    std::lock_guard lock(mutex_);
    auto running = running_.find(scope);
    // Counts that reach zero are erased, so `running_` holds only scopes with a request under way.
    if (running != running_.end() && --running->second == 0) {
        running_.erase(running);
    }
    // The worker goes on to take what may run now itself, so nobody else is woken for it.
    ++idle_workers_;
}

Dispatch::Woken Dispatch::wait() {
    epoll_event ready[2];
    int count = -1;
    if (waits_ < 0) {
        // No epoll set: the main thread reads, and the counter alone wakes the workers.
        pollfd work{work_fd_, POLLIN, 0};
        while (::poll(&work, 1, -1) < 0 && errno == EINTR) {
        }
        // Reading resets the counter, so several signals may merge into one. Another worker may
        // have emptied it first; the descriptor is non-blocking, so this read then fails instead
        // of hanging.
        std::uint64_t signals = 0;
        (void)::read(work_fd_, &signals, sizeof signals);
        return Woken::Work;
    }
    do {
        count = ::epoll_wait(waits_, ready, 2, -1);
    } while (count < 0 && errno == EINTR);
    Woken woken = Woken::Work;
    for (int i = 0; i < count; ++i) {
        if (ready[i].data.u64 == input_tag) {
            // When both are ready the input must win: its one event is spent, and nobody would
            // hear of it again before `rearm`. Queued work is not lost, as `finish_reading` looks
            // at the queue.
            woken = Woken::Input;
        } else {
            std::uint64_t signals = 0;
            (void)::read(work_fd_, &signals, sizeof signals);
        }
    }
    return woken;
}

void Dispatch::rearm() {
    if (input_watched_) {
        // Modifying the entry makes epoll check readiness afresh, so bytes that came while it was
        // disarmed are still reported.
        epoll_event readable{EPOLLIN | EPOLLONESHOT, {.u64 = input_tag}};
        (void)::epoll_ctl(waits_, EPOLL_CTL_MOD, input_, &readable);
    }
}

bool Dispatch::main_turn() {
    std::unique_lock lock(mutex_);
    main_wake_.wait(lock, [&] { return ended_ || !input_watched_ || idle_workers_ == 0; });
    return !ended_;
}

bool Dispatch::finish_reading(Request& request, std::optional<Request>* run_next, bool more_input) {
    bool queued = true;
    Wakes wakes;
    {
        std::lock_guard lock(mutex_);
        queued = push_locked(request);
        more_input_ = more_input;
        // The request taken need not be the one just read: an older turn of another scope goes
        // first. This also runs when the queue refused the new request.
        if (run_next != nullptr) {
            (void)take_for_worker_locked(*run_next, wakes);
        }
        wakes.others = others_needed_locked();
    }
    send(wakes);
    return queued;
}

void Dispatch::input_ended(int status) {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        status_ = status;
    }
    main_wake_.notify_all();
}

bool Dispatch::ended() {
    std::lock_guard lock(mutex_);
    return ended_;
}

int Dispatch::end_status() {
    std::lock_guard lock(mutex_);
    return status_;
}

// Example: A has three requests waiting and B one, with turns A, B. Successive calls give A, B, A;
// the fourth finds A at its limit of two and returns false until `finish` lowers the count.
bool Dispatch::take_one(Request& out) {
    // Fixed beforehand, because scopes at their limit go to the back and would otherwise be
    // visited forever.
    const std::size_t visits = turns_.size();
    for (std::size_t i = 0; i < visits; ++i) {
        const FsScope scope = turns_.front();
        turns_.pop_front();
        auto running = running_.find(scope);
        if (running != running_.end() && running->second >= max_running_per_scope) {
            turns_.push_back(scope);
            continue;
        }
        auto queue = queued_.find(scope);
        if (queue == queued_.end() || queue->second.empty()) {
            if (queue != queued_.end()) {
                queued_.erase(queue);
            }
            continue;
        }
        out = std::move(queue->second.front());
        queue->second.pop_front();
        --queued_total_;
        ++running_[scope];
        if (queue->second.empty()) {
            queued_.erase(queue);
        } else {
            turns_.push_back(scope);
        }
        return true;
    }
    return false;
}

std::size_t Dispatch::waiting() {
    std::lock_guard lock(mutex_);
    return queued_total_;
}

} // namespace editor::fs_agent
