/*
 * Runs filesystem jobs that may hang on a remote mount in detached threads, so that the caller
 * waits no longer than a given bound. A job that misses its bound is not stopped: its thread runs
 * on and counts against its mount until it ends, which caps how many threads one dead mount can
 * hold. The counts live in one process-wide MountThreads under one lock. HeldMountClock puts a
 * fixed reading in place of the clock, which moves only through advance().
 */
#include <file_manager/pane/filesystem_work.hpp>

#include <file_manager/sources/mounts.hpp>

#include <core/thread_name.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>

namespace file_manager {

ProviderError join_error(std::string_view failure) {
    return ProviderError{ProviderErrorKind::Other, fmt::format("Filesystem worker failed: {}", failure)};
}

namespace detail {

ProviderError mount_timeout(std::chrono::milliseconds bound, std::string_view label) {
    // The bound in seconds in its shortest form: 5, or 0.25.
    const float seconds = static_cast<float>(bound.count()) / 1000.0f;
    return ProviderError{ProviderErrorKind::Unavailable,
                         fmt::format("Remote mount stopped responding after {} seconds: {}", seconds, label)};
}

namespace {

using MountTime = std::chrono::steady_clock::time_point;

// Threads busy per mount root, process-wide: the limit must hold across every pane and task. One lock and one
// condition guard everything here, the held clock of tests included, so moving that clock wakes every wait.
struct MountThreads {
    std::mutex lock;
    std::condition_variable changed;
    // An entry is erased when its count falls to 0, since wait_mount_threads_idle() takes a
    // missing key to mean idle.
    std::map<std::string, std::size_t> busy;
    // While a test holds the clock: its reading, and the bounds waited on.
    std::optional<MountTime> held_now;
    // A multiset, because two waits may share a deadline and each must remove only its own.
    std::multiset<MountTime> deadlines;
};

MountThreads& mount_threads() {
    // Never destroyed: detached threads may still use it while the program exits.
    static auto* threads = new MountThreads;
    return *threads;
}

MountTime mount_now(const MountThreads& threads) {
    return threads.held_now ? *threads.held_now : std::chrono::steady_clock::now();
}

// Waits, with `held` taken, until `ready` or the deadline; true when ready.
template <class Ready>
bool wait_within_bound(MountThreads& threads, std::unique_lock<std::mutex>& held, MountTime deadline, Ready ready) {
    if (!threads.held_now) {
        return threads.changed.wait_until(held, deadline, ready);
    }
    // The stored deadline and the two notices serve the holder of the clock: wait_for_waiting()
    // counts the entries, and advance() waits until those that are due have gone. If the clock is
    // released meanwhile, the wait ends with whatever ready() says then.
    const auto mine = threads.deadlines.insert(deadline);
    threads.changed.notify_all();
    threads.changed.wait(held, [&] { return ready() || !threads.held_now || *threads.held_now >= deadline; });
    threads.deadlines.erase(mine);
    threads.changed.notify_all();
    return ready();
}

// Folders on one remote mount share a key and so a limit; where no remote root is found, the label
// itself is the key.
std::string mount_key(std::string_view label) {
    // Reads the mount table only, which never touches the mount itself.
    auto root = mounts::remote_mount_root(std::filesystem::path(std::string(label)));
    if (root && *root) {
        return (*root)->string();
    }
    return std::string(label);
}

} // namespace

// False means no free slot, no thread, or no end in time. In the last case the job still runs on,
// so it must own or share whatever it uses. It must not throw, as an exception that leaves a
// thread ends the program. One deadline covers both waits: of a 5 s bound, 2 s spent waiting for a
// slot leave 3 s for the job.
bool run_on_mount_thread(std::string_view label, std::chrono::milliseconds bound, std::function<void()> job) {
    const std::string key = mount_key(label);
    MountThreads& threads = mount_threads();
    std::unique_lock held(threads.lock);
    const MountTime deadline = mount_now(threads) + bound;
    auto below_limit = [&] {
        auto found = threads.busy.find(key);
        return found == threads.busy.end() || found->second < threads_per_mount;
    };
    if (!wait_within_bound(threads, held, deadline, below_limit)) {
        return false;
    }
    // Counted under the same lock that saw the free slot, so two callers cannot both take the last
    // one.
    ++threads.busy[key];
    // Guarded by the lock of `threads`.
    auto finished = std::make_shared<bool>(false);
    try {
        std::thread([key, job = std::move(job), finished]() mutable {
            core::name_this_thread("fm-mount-work");
            job();
            MountThreads& all = mount_threads();
            {
                std::lock_guard done(all.lock);
                *finished = true;
                if (--all.busy[key] == 0) {
                    all.busy.erase(key);
                }
            }
            all.changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread was started that could give the count back later.
        if (--threads.busy[key] == 0) {
            threads.busy.erase(key);
        }
        return false;
    }
    return wait_within_bound(threads, held, deadline, [&] { return *finished; });
}

HeldMountClock::HeldMountClock() {
    MountThreads& threads = mount_threads();
    std::lock_guard held(threads.lock);
    threads.held_now = std::chrono::steady_clock::now();
}

HeldMountClock::~HeldMountClock() {
    MountThreads& threads = mount_threads();
    {
        std::lock_guard held(threads.lock);
        threads.held_now.reset();
    }
    threads.changed.notify_all();
}

void HeldMountClock::advance(std::chrono::milliseconds by) {
    MountThreads& threads = mount_threads();
    std::unique_lock held(threads.lock);
    *threads.held_now += by;
    threads.changed.notify_all();
    // Returns only when each wait that is due has left. The earliest deadline comes first, so
    // looking at begin() is enough; a deadline equal to the new reading counts as due.
    threads.changed.wait(held,
                         [&] { return threads.deadlines.empty() || *threads.deadlines.begin() > *threads.held_now; });
}

// `safety_net` runs on the real clock, since the held one does not move by itself.
bool HeldMountClock::wait_for_waiting(std::size_t count, std::chrono::milliseconds safety_net) {
    MountThreads& threads = mount_threads();
    std::unique_lock held(threads.lock);
    return threads.changed.wait_for(held, safety_net, [&] { return threads.deadlines.size() >= count; });
}

std::size_t HeldMountClock::waiting() const {
    MountThreads& threads = mount_threads();
    std::lock_guard held(threads.lock);
    return threads.deadlines.size();
}

// Includes threads whose callers have already given up.
std::size_t mount_threads_busy(std::string_view label) {
    const std::string key = mount_key(label);
    MountThreads& threads = mount_threads();
    std::lock_guard held(threads.lock);
    auto found = threads.busy.find(key);
    return found == threads.busy.end() ? 0 : found->second;
}

bool wait_mount_threads_idle(std::string_view label, std::chrono::milliseconds limit) {
    const std::string key = mount_key(label);
    MountThreads& threads = mount_threads();
    std::unique_lock held(threads.lock);
    return threads.changed.wait_for(held, limit, [&] { return !threads.busy.contains(key); });
}

} // namespace detail
} // namespace file_manager
