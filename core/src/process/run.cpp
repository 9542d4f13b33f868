/*
 * Runs a command to its end, feeding its stdin and collecting stdout and stderr in one poll loop,
 * so that neither side blocks on a full pipe. The time limit is a RunLimit, which follows the real
 * clock or, when a HeldRunClock exists as the run starts, a clock moved by hand. Held runs and the
 * clock's owner share one HeldRunTime behind a mutex: a run registers its deadline and an eventfd,
 * advance moves the time and writes to each eventfd, and the run wakes, compares again and signs
 * off through stop_waiting.
 */
#include "process/spawn.hpp"
#include <core/process_held_clock.hpp>
#include <core/try.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core::process {
namespace {

using Clock = std::chrono::steady_clock;

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; answers false at the end of the stream.
bool read_some(UniqueFd& fd, std::string& into) {
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return true;
        }
        fd.reset();
        return false;
    }
}

ExitStatus reap(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return detail::status_from_wait(raw);
}

// The clock a test holds (HeldRunClock) and the runs waiting on it, each woken through its eventfd.
struct HeldRunTime {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<Clock::time_point> now;
    struct Waiter {
        Clock::time_point deadline;
        int wake = -1;
    };
    std::map<std::uint64_t, Waiter> waiters;
    std::uint64_t next_waiter = 0;

    void wake_all() {
        const std::uint64_t one = 1;
        for (const auto& [number, waiter] : waiters) {
            (void)::write(waiter.wake, &one, sizeof one);
        }
    }
};

// One instance for the process, so a run on one thread sees the clock held on another.
HeldRunTime& held_run_time() {
    static HeldRunTime held;
    return held;
}

// A run's time limit: on the real clock, or on the held one when a test held it as the run started.
class RunLimit {
  public:
    explicit RunLimit(std::optional<std::chrono::milliseconds> limit) {
        if (!limit) {
            return;
        }
        // The clock is read and the waiter registered under one lock, so advance cannot move the
        // time in between. If the eventfd cannot be made, the limit falls back to the real clock;
        // number_ having a value is what marks a held run later.
        HeldRunTime& held = held_run_time();
        std::lock_guard guard(held.lock);
        if (held.now) {
            wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        }
        if (wake_) {
            deadline_ = *held.now + *limit;
            number_ = held.next_waiter++;
            held.waiters.emplace(*number_, HeldRunTime::Waiter{*deadline_, wake_.get()});
        } else {
            deadline_ = Clock::now() + *limit;
        }
    }
    RunLimit(const RunLimit&) = delete;
    RunLimit& operator=(const RunLimit&) = delete;
    ~RunLimit() { stop_waiting(); }

    bool limited() const { return deadline_.has_value(); }
    // What is left of the limit.
    Clock::duration left() {
        if (!number_) {
            return *deadline_ - Clock::now();
        }
        HeldRunTime& held = held_run_time();
        std::lock_guard guard(held.lock);
        return *deadline_ - (held.now ? *held.now : Clock::now());
    }
    // The descriptor that turns readable when the held clock moves; -1 on the real clock.
    int wake() const { return number_ ? wake_.get() : -1; }
    // Reading sets the eventfd's counter back to zero; otherwise the next poll would return at
    // once without the clock having moved.
    void woken() {
        std::uint64_t count = 0;
        (void)::read(wake_.get(), &count, sizeof count);
    }
    // Whether the poll must wait without a timeout, for the held clock to move.
    bool on_held_clock() {
        if (!number_) {
            return false;
        }
        HeldRunTime& held = held_run_time();
        std::lock_guard guard(held.lock);
        return held.now.has_value();
    }
    // May be called twice, as run does it early and the destructor again; the second call finds no
    // number_. The entry goes under the lock before wake_ is closed, so wake_all does not write to
    // a closed or reused descriptor.
    void stop_waiting() {
        if (!number_) {
            return;
        }
        HeldRunTime& held = held_run_time();
        {
            std::lock_guard guard(held.lock);
            held.waiters.erase(*number_);
            number_.reset();
        }
        held.changed.notify_all();
    }

  private:
    std::optional<Clock::time_point> deadline_;
    std::optional<std::uint64_t> number_;
    UniqueFd wake_;
};

} // namespace

namespace detail {

HeldRunClock::HeldRunClock() {
    HeldRunTime& held = held_run_time();
    std::lock_guard guard(held.lock);
    held.now = Clock::now();
}

// Runs still waiting are polling without a timeout. Waking them makes them look again and go on
// with the real clock.
HeldRunClock::~HeldRunClock() {
    HeldRunTime& held = held_run_time();
    std::lock_guard guard(held.lock);
    held.now.reset();
    held.wake_all();
}

// Returns once no registered run has a deadline at or before the new time, or false when
// safety_net passes first. With limits of 100 ms and 500 ms, advancing by 200 ms waits for the
// first run alone.
bool HeldRunClock::advance(std::chrono::milliseconds by, std::chrono::milliseconds safety_net) {
    HeldRunTime& held = held_run_time();
    std::unique_lock guard(held.lock);
    *held.now += by;
    held.wake_all();
    return held.changed.wait_for(guard, safety_net, [&] {
        return std::ranges::none_of(held.waiters,
                                    [&](const auto& entry) { return entry.second.deadline <= *held.now; });
    });
}

bool HeldRunClock::wait_for_waiting(std::size_t count, std::chrono::milliseconds safety_net) {
    HeldRunTime& held = held_run_time();
    std::unique_lock guard(held.lock);
    return held.changed.wait_for(guard, safety_net, [&] { return held.waiters.size() >= count; });
}

std::size_t HeldRunClock::waiting() const {
    HeldRunTime& held = held_run_time();
    std::lock_guard guard(held.lock);
    return held.waiters.size();
}

} // namespace detail

std::expected<Output, Error> run(const Command& command) {
    ChildStdio stdio{command.stdin_data ? Stdio::Pipe : Stdio::Null, Stdio::Pipe, Stdio::Pipe};
    auto spawned = TAMLORE_TRY(detail::spawn(command, stdio));
    Output output;
    std::string_view pending = command.stdin_data ? std::string_view(*command.stdin_data) : std::string_view();
    for (UniqueFd* fd : {&spawned.in, &spawned.out, &spawned.err}) {
        if (*fd) {
            set_nonblocking(fd->get());
        }
    }
    // With nothing to write, stdin is closed now, so that the child reads end of file instead of
    // waiting for input.
    if (spawned.in && pending.empty()) {
        spawned.in.reset();
    }
    RunLimit limit(command.timeout);

    while (spawned.out || spawned.err) {
        // Room for stdout, stderr, stdin and the held clock's eventfd.
        pollfd fds[4];
        nfds_t count = 0;
        auto add = [&](UniqueFd& fd, short events) {
            if (fd) {
                fds[count++] = pollfd{fd.get(), events, 0};
            }
        };
        add(spawned.out, POLLIN);
        add(spawned.err, POLLIN);
        add(spawned.in, POLLOUT);
        int wait_ms = -1;
        if (limit.limited()) {
            // The cast drops fractions, so less than a full millisecond left counts as timed out.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit.left()).count();
            if (left <= 0) {
                output.timed_out = true;
                break;
            }
            if (limit.wake() >= 0) {
                fds[count++] = pollfd{limit.wake(), POLLIN, 0};
            }
            // On the held clock the timeout stays -1, as real time must not end the wait; the
            // eventfd does. Otherwise a limit of 150 s is waited out in slices of at most 60 s.
            if (!limit.on_held_clock()) {
                wait_ms = static_cast<int>(std::min<long long>(left, 60'000));
            }
        }
        int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) {
                continue;
            }
            // On the real clock wake() is -1, which matches no entry, since add leaves out closed
            // descriptors.
            if (fds[k].fd == limit.wake()) {
                limit.woken();
            } else if (spawned.out && fds[k].fd == spawned.out.get()) {
                read_some(spawned.out, output.out);
            } else if (spawned.err && fds[k].fd == spawned.err.get()) {
                read_some(spawned.err, output.err);
            } else if (spawned.in && fds[k].fd == spawned.in.get()) {
                ssize_t n = ::write(spawned.in.get(), pending.data(), pending.size());
                if (n > 0) {
                    pending.remove_prefix(static_cast<std::size_t>(n));
                }
                // A child that stops reading gives EPIPE. That closes its input but does not fail
                // the run, whose output is still collected.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) {
                    spawned.in.reset();
                }
            }
        }
    }
    // Signs off before the child is killed and reaped, so advance need not wait for that.
    limit.stop_waiting();
    if (output.timed_out) {
        ::kill(detail::leads_group(command) ? -spawned.pid : spawned.pid, SIGKILL);
    }
    // A child still reading its input gets end of file here; left open, the pipe could keep it
    // alive while reap blocks.
    spawned.in.reset();
    output.status = reap(spawned.pid);
    return output;
}

} // namespace core::process
