#include <test_support/file_wait.hpp>
#include <test_support/mounts.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace test_support {

namespace {

constexpr std::uint32_t change_mask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

} // namespace

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    std::error_code ignored;
    core::UniqueFd notices(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    // Watched before the first look, so a file that comes in between is not missed.
    if (!notices || ::inotify_add_watch(notices.get(), path.parent_path().c_str(),
                                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB) < 0)
        return std::filesystem::exists(path, ignored);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path, ignored)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable{.fd = notices.get(), .events = POLLIN, .revents = 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return std::filesystem::exists(path, ignored);
        alignas(inotify_event) char drained[4096];
        while (::read(notices.get(), drained, sizeof drained) > 0) {
        }
    }
    return true;
}

ChangeNotices::ChangeNotices(const std::vector<std::filesystem::path>& roots)
    : notices_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (!notices_)
        return;
    for (const auto& root : roots)
        watch_tree(root);
}

void ChangeNotices::watch_tree(const std::filesystem::path& given) {
    std::error_code error;
    // As the mount table names folders, so the mounts below are known by their paths.
    const std::filesystem::path root = std::filesystem::canonical(given, error);
    if (error)
        return;
    const auto add = [&](const std::filesystem::path& folder) {
        const int watch = ::inotify_add_watch(notices_.get(), folder.c_str(), change_mask | IN_ONLYDIR);
        if (watch >= 0 &&
            std::ranges::find(watched_, watch, &std::pair<int, std::filesystem::path>::first) == watched_.end())
            watched_.emplace_back(watch, folder);
    };
    // Mounts below the root are left out: a test's own FUSE or SSHFS mount may answer slowly or not at all, and
    // the kernel tells nothing of changes made on a server anyway.
    const std::vector<std::filesystem::path> mounts = mount_points();
    const auto mounted = [&](const std::filesystem::path& folder) {
        return std::ranges::find(mounts, folder) != mounts.end();
    };
    if (mounted(root) || !std::filesystem::is_directory(root, error))
        return;
    add(root);
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied,
                                                     error);
    for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_directory(ignored) || it->is_symlink(ignored))
            continue;
        if (mounted(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        add(it->path());
    }
}

void ChangeNotices::wait(std::chrono::milliseconds limit) {
    const int timeout = static_cast<int>(std::max<long long>(limit.count(), 0));
    // Without notices (the kernel refused them) the limit passes as a plain wait, never as a spin.
    pollfd readable{.fd = notices_ ? notices_.get() : -1, .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, timeout) <= 0 || !notices_)
        return;
    // Folders made since are watched too, so a file written into a new folder wakes the next wait.
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; (got = ::read(notices_.get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (!(event.mask & IN_ISDIR) || !(event.mask & (IN_CREATE | IN_MOVED_TO)) || event.len == 0)
                continue;
            const auto parent = std::ranges::find(watched_, event.wd, &std::pair<int, std::filesystem::path>::first);
            if (parent != watched_.end())
                watch_tree(parent->second / name);
        }
    }
}

} // namespace test_support
