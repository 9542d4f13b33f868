#pragma once

// Mounting and unmounting an SSHFS remote as background tasks. Each runs `sshfs` off the interface
// thread and resolves to exactly one message; the mount counts only once the mount table shows it.

#include <file_manager/pane/pane_id.hpp>
#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sshfs/sshfs.hpp>

#include <gui/task.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace file_manager {

struct SshfsMounted {
    Location location; // the mount point, a remote mount
    std::string notice;
    friend bool operator==(const SshfsMounted&, const SshfsMounted&) = default;
};

struct SshfsConnected {
    PaneId pane = PaneId::Left;
    Result<SshfsMounted> result;
};

struct SshfsUnmounted {
    Location parent;
    std::vector<Entry> entries; // of the parent
    std::string notice;
    friend bool operator==(const SshfsUnmounted&, const SshfsUnmounted&) = default;
};

struct SshfsDisconnected {
    std::vector<PaneId> panes; // the panes that showed the mount, to be moved to the parent
    Result<SshfsUnmounted> result;
};

// How long a mount that `sshfs` reported may take to appear in the mount table, and how often to look.
inline constexpr std::chrono::milliseconds sshfs_visible_within{2'000};
inline constexpr std::chrono::milliseconds sshfs_visible_poll{50};

using SharedLocal = std::shared_ptr<LocalProvider>;

gui::Task<SshfsConnected> sshfs_connect_task(PaneId pane, SharedLocal local, std::string remote,
                                             std::string mount_point, sshfs::Programs programs = {});
gui::Task<SshfsDisconnected> sshfs_disconnect_task(std::vector<PaneId> panes, SharedLocal local,
                                                   std::filesystem::path mount_root, std::filesystem::path parent,
                                                   sshfs::Programs programs = {});

namespace connect_work {
Result<SshfsMounted> sshfs_connect(const std::string& remote, const std::filesystem::path& mount_point,
                                   const sshfs::Programs& programs,
                                   std::chrono::milliseconds visible_within = sshfs_visible_within);
Result<SshfsUnmounted> sshfs_disconnect(const LocalProvider& local, const std::filesystem::path& mount_root,
                                        const std::filesystem::path& parent, const sshfs::Programs& programs);
} // namespace connect_work

} // namespace file_manager
