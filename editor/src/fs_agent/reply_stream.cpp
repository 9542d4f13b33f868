#include "reply_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace editor::fs_agent {

namespace {

constexpr std::size_t read_ahead_bytes = 8192;

// The most a read of a large answer takes from the pipe at once: half the pipe. A reader that
// emptied the whole pipe in one read would wake the helper only at its end, and then sleep until
// it refilled the pipe; a read of half wakes it while the other half is still there to read. The
// pipe's lock lets only one side at a time fill or empty it, so every read also hands the pipe
// over once: half a pipe a read hands it over half as often as a quarter, and was faster.
std::size_t largest_read(int fd) {
    const int pipe_size = ::fcntl(fd, F_GETPIPE_SZ);
    return pipe_size > 0 ? static_cast<std::size_t>(pipe_size) / 2 : SIZE_MAX;
}

// Why a stream ended with a frame that could not be read. A frame cut off at the end of the stream is
// the helper's end in the middle of an answer (killed, or out of memory), not an answer that makes no sense.
std::string broken_text(const FrameError& error) {
    if (error.kind == FrameError::Kind::Truncated) {
        return "the read helper stopped in the middle of an answer";
    }
    return fmt::format("the read helper's answers stopped making sense: {}", error.text());
}

// One read takes an eventfd's whole count.
void drain(int fd) {
    std::uint64_t count = 0;
    (void)::read(fd, &count, sizeof count);
}

} // namespace

ReplyStream::ReplyStream(int fd, std::uint64_t generation, int woken)
    : fd_(fd), woken_fd_(woken), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      caller_waits_(woken >= 0 ? ::epoll_create1(EPOLL_CLOEXEC) : -1), reader_waits_(::epoll_create1(EPOLL_CLOEXEC)),
      generation_(generation), source_(fd, read_ahead_bytes, largest_read(fd)) {
    // A read that blocked on the pipe would wait behind the exclusive waiters below, and a reply's
    // wake taken by one of them would leave it asleep with the pipe full: a frame's reads wait in
    // poll instead, which every wake reaches.
    (void)::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Both sets watch the pipe exclusively: a reply wakes one waiter only, the first set in the
    // pipe's queue that has one. The caller's set is added first, so a reply wakes the waiting
    // caller and leaves the reader thread asleep; with nobody waiting in the caller's set the
    // reader thread gets it. The end of the stream wakes both.
    epoll_event pipe{EPOLLIN | EPOLLEXCLUSIVE, {.fd = fd_}};
    epoll_event woken_event{EPOLLIN, {.fd = woken_fd_}};
    if (caller_waits_ >= 0 && (::epoll_ctl(caller_waits_, EPOLL_CTL_ADD, fd_, &pipe) != 0 ||
                               ::epoll_ctl(caller_waits_, EPOLL_CTL_ADD, woken_fd_, &woken_event) != 0)) {
        ::close(caller_waits_);
        caller_waits_ = -1;
    }
    // Without the caller's set the caller polls, which no exclusive waiter would keep from waking.
    epoll_event reader_pipe{caller_waits_ >= 0 ? static_cast<std::uint32_t>(EPOLLIN | EPOLLEXCLUSIVE)
                                               : static_cast<std::uint32_t>(EPOLLIN),
                            {.fd = fd_}};
    epoll_event wake{EPOLLIN, {.fd = wake_fd_}};
    if (reader_waits_ >= 0 && (wake_fd_ < 0 || ::epoll_ctl(reader_waits_, EPOLL_CTL_ADD, fd_, &reader_pipe) != 0 ||
                               ::epoll_ctl(reader_waits_, EPOLL_CTL_ADD, wake_fd_, &wake) != 0)) {
        ::close(reader_waits_);
        reader_waits_ = -1;
    }
}

ReplyStream::~ReplyStream() {
    ::close(fd_);
    for (const int owned : {wake_fd_, caller_waits_, reader_waits_}) {
        if (owned >= 0) {
            ::close(owned);
        }
    }
}

ReplyStream::Ready ReplyStream::ready_now() {
    if (source_.buffered() > 0) {
        return Ready::Data;
    }
    pollfd pipe{fd_, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&pipe, 1, 0);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) {
        return polled < 0 ? Ready::End : Ready::Nothing;
    }
    // At the end of a pipe whose writer has gone, POLLIN still comes with whatever is left to read.
    return (pipe.revents & POLLIN) != 0 ? Ready::Data : Ready::End;
}

std::expected<std::optional<Reply>, FrameError> ReplyStream::read_reply() {
    ++frames_read_;
    return read_frame<Reply>(source_, body_);
}

void ReplyStream::wake_reader() {
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)::write(wake_fd_, &one, sizeof one);
    }
}

std::optional<std::string> ReplyStream::run_reader(const Delivery& deliver) {
    for (;;) {
        {
            std::unique_lock turn(turn_mutex_);
            turn_free_.wait(turn, [&] { return !caller_waiting_.load(); });
        }
        {
            std::lock_guard reading(reading_);
            if (broken_) {
                ended_ = true;
                return broken_;
            }
            if (caller_waiting_.load()) {
                continue;
            }
            if (ready_now() != Ready::Nothing) {
                auto frame = read_reply();
                if (!frame || !*frame) {
                    ended_ = true;
                    return frame ? std::string("the read helper stopped") : broken_text(frame.error());
                }
                if (!deliver(std::move(**frame))) {
                    ended_ = true;
                    return std::nullopt;
                }
                continue;
            }
        }
        // Waits for the helper without holding the turn, so that a caller may take it meanwhile.
        if (reader_waits_ >= 0) {
            epoll_event ready[2];
            const int count = ::epoll_wait(reader_waits_, ready, 2, -1);
            for (int i = 0; i < count; ++i) {
                if (ready[i].data.fd == wake_fd_) {
                    drain(wake_fd_);
                }
            }
            continue;
        }
        pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(waits, wake_fd_ >= 0 ? 2 : 1, -1) > 0 && (waits[1].revents & POLLIN) != 0) {
            drain(wake_fd_);
        }
    }
}

ReplyStream::CallerWoken ReplyStream::caller_wait(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return {};
    }
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
    CallerWoken woken;
    if (caller_waits_ >= 0) {
        epoll_event ready[2];
        const int count = ::epoll_pwait2(caller_waits_, ready, 2, &timeout, nullptr);
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.fd == fd_) {
                woken.pipe = true;
                woken.pipe_has_bytes = (ready[i].events & EPOLLIN) != 0;
            } else {
                woken.news = true;
            }
        }
        return woken;
    }
    pollfd waits[2] = {{fd_, POLLIN, 0}, {woken_fd_, POLLIN, 0}};
    if (::ppoll(waits, woken_fd_ >= 0 ? 2 : 1, &timeout, nullptr) > 0) {
        woken.pipe = waits[0].revents != 0;
        woken.pipe_has_bytes = (waits[0].revents & POLLIN) != 0;
        woken.news = (waits[1].revents & POLLIN) != 0;
    }
    return woken;
}

namespace {
std::function<void()>& caller_reading_hook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void ReplyStream::set_caller_reading_hook(std::function<void()> hook) {
    caller_reading_hook() = std::move(hook);
}

ReplyStream::Waited ReplyStream::read_while_waiting(std::chrono::steady_clock::time_point deadline,
                                                    const Delivery& deliver) {
    {
        std::lock_guard turn(turn_mutex_);
        caller_waiting_.store(true);
    }
    Waited outcome = Waited::TimedOut;
    // The wait below tells whether the pipe has bytes; unless a frame was read meanwhile, they are
    // still there, and no second look is needed. Before the first wait only bytes already read
    // ahead are looked for, since the wait returns at once when the pipe has more.
    bool first = true;
    bool pipe_has_bytes = false;
    std::uint64_t frames_seen = 0;
    for (;;) {
        {
            std::lock_guard reading(reading_);
            if (ended_ || broken_) {
                outcome = Waited::LeftToReader;
                break;
            }
            // With the turn taken and `reading_` held, the reader thread reads nothing until this caller is done.
            if (first && caller_reading_hook()) {
                caller_reading_hook()();
            }
            Ready ready = Ready::Nothing;
            if (source_.buffered() > 0 || (pipe_has_bytes && frames_seen == frames_read_)) {
                ready = Ready::Data;
            } else if (!first || deadline <= std::chrono::steady_clock::now()) {
                ready = ready_now();
            }
            frames_seen = frames_read_;
            first = false;
            if (ready == Ready::End) {
                outcome = Waited::LeftToReader;
                break;
            }
            if (ready == Ready::Data) {
                // At least one byte is there, so the frame is on its way: it is read whole.
                auto frame = read_reply();
                if (frame && *frame) {
                    deliver(std::move(**frame));
                    outcome = Waited::Delivered;
                } else {
                    broken_ = frame ? std::string("the read helper stopped") : broken_text(frame.error());
                    wake_reader();
                    outcome = Waited::LeftToReader;
                }
                break;
            }
        }
        const CallerWoken woken = caller_wait(deadline);
        // A reply that woke this thread is read before it goes, since it woke nobody else.
        if (woken.news && !woken.pipe) {
            outcome = Waited::Woken;
            break;
        }
        if (!woken.pipe && deadline <= std::chrono::steady_clock::now()) {
            break;
        }
        pipe_has_bytes = woken.pipe_has_bytes;
    }
    {
        std::lock_guard turn(turn_mutex_);
        caller_waiting_.store(false);
    }
    // A reader that a reply woke meanwhile waits for its turn.
    turn_free_.notify_one();
    return outcome;
}

} // namespace editor::fs_agent
