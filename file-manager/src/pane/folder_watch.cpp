/*
 * Watches the folders shown on each side through a single inotify descriptor and tells which sides
 * need listing again. follow() brings the watches in line with the wanted folders; take_changes()
 * drains the waiting events and maps their watch numbers back to sides. Notices collects events
 * under its own mutex, so what one read() gathers is kept until the next take().
 */
#include <file_manager/pane/folder_watch.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace file_manager {

namespace {

// What changes a listing: names coming and going, sizes and times once a write ends, permissions, and
// the folder itself going away.
constexpr std::uint32_t listing_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                         IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

void FolderWatch::follow(const Folders& folders) {
    if (folders == folders_) {
        return;
    }
    if (!notices_) {
        core::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        // folders_ is still unchanged here, so the next call with the same folders tries again.
        if (!fd) {
            return;
        }
        notices_ = std::make_shared<Notices>(std::move(fd));
    }
    const int fd = notices_->fd();
    // A set, so a folder open on two sides gets one watch.
    std::set<std::string> wanted;
    for (const auto& side : folders) {
        wanted.insert(side.begin(), side.end());
    }
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(fd, it->second);
        it = watches_.erase(it);
    }
    for (const auto& folder : wanted) {
        if (watches_.contains(folder)) {
            continue;
        }
        const int wd = ::inotify_add_watch(fd, folder.c_str(), listing_events);
        if (wd >= 0) {
            watches_.emplace(folder, wd);
        }
    }
    folders_ = folders;
}

bool FolderWatch::Notices::read() {
    std::set<int> touched;
    bool overflowed = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
        // The descriptor does not block, so an empty queue ends the loop instead of waiting; only
        // an interrupted read is repeated.
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            touched.insert(event->wd);
            overflowed = overflowed || (event->mask & IN_Q_OVERFLOW) != 0;
            // Events vary in length: a 16-byte header with a name field of 16 bytes puts the next
            // event 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // An overflow event has watch number -1, which is inserted as well, so an overflow alone still
    // gets past this test.
    if (touched.empty()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    touched_.merge(touched);
    overflowed_ = overflowed_ || overflowed;
    return true;
}

// Both values are taken and cleared under one lock, so no event is reported twice or lost between
// them.
std::set<int> FolderWatch::Notices::take(bool& overflowed) {
    std::lock_guard lock(mutex_);
    overflowed = std::exchange(overflowed_, false);
    return std::exchange(touched_, {});
}

std::array<bool, FolderWatch::sides> FolderWatch::take_changes() {
    std::array<bool, sides> changed{};
    if (!notices_) {
        return changed;
    }
    notices_->read();
    bool overflowed = false;
    const std::set<int> touched = notices_->take(overflowed);
    // A lost event tells nothing of where: every side looks again.
    if (overflowed) {
        changed.fill(true);
    }
    if (touched.empty()) {
        return changed;
    }
    for (std::size_t side = 0; side < sides; ++side) {
        for (const auto& folder : folders_[side]) {
            // Events of watches that follow() has since removed match no folder here and are
            // passed over.
            const auto found = watches_.find(folder);
            if (found != watches_.end() && touched.contains(found->second)) {
                changed[side] = true;
                break;
            }
        }
    }
    return changed;
}

} // namespace file_manager
