#include <test_support/file_wait.hpp>

#include <core/unique_fd.hpp>

#include <cerrno>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace test_support {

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

} // namespace test_support
