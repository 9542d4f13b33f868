#include <file_manager/pane/filesystem_work.hpp>

#include <file_manager/sources/mounts.hpp>

#include <core/thread_name.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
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

// Threads busy per mount root, process-wide: the limit must hold across every pane and task.
struct MountThreads {
    std::mutex lock;
    std::condition_variable freed;
    std::map<std::string, std::size_t> busy;
};

MountThreads& mount_threads() {
    // Never destroyed: detached threads may still use it while the program exits.
    static auto* threads = new MountThreads;
    return *threads;
}

std::string mount_key(std::string_view label) {
    // Reads the mount table only, which never touches the mount itself.
    auto root = mounts::remote_mount_root(std::filesystem::path(std::string(label)));
    if (root && *root) {
        return (*root)->string();
    }
    return std::string(label);
}

struct Finished {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

} // namespace

bool run_on_mount_thread(std::string_view label, std::chrono::milliseconds bound, std::function<void()> job) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::string key = mount_key(label);
    MountThreads& threads = mount_threads();
    {
        std::unique_lock held(threads.lock);
        auto below_limit = [&] {
            auto found = threads.busy.find(key);
            return found == threads.busy.end() || found->second < threads_per_mount;
        };
        if (!threads.freed.wait_until(held, deadline, below_limit)) {
            return false;
        }
        ++threads.busy[key];
    }
    auto finished = std::make_shared<Finished>();
    try {
        std::thread([key, job = std::move(job), finished]() mutable {
            core::name_this_thread("fm-mount-work");
            job();
            {
                std::lock_guard held(finished->lock);
                finished->done = true;
            }
            finished->changed.notify_all();
            MountThreads& all = mount_threads();
            {
                std::lock_guard held(all.lock);
                if (--all.busy[key] == 0) {
                    all.busy.erase(key);
                }
            }
            all.freed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard held(threads.lock);
        if (--threads.busy[key] == 0) {
            threads.busy.erase(key);
        }
        return false;
    }
    std::unique_lock held(finished->lock);
    return finished->changed.wait_until(held, deadline, [&] { return finished->done; });
}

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
    return threads.freed.wait_for(held, limit, [&] { return !threads.busy.contains(key); });
}

} // namespace detail
} // namespace file_manager
