/*
 * Mounts and unmounts SSHFS locations in blocking jobs and reports the results as messages.
 * Connecting takes two stages: the sshfs program must succeed, and then the mount must show up as
 * a remote mount within a time limit, or it is taken down again. Disconnecting unmounts first and
 * then reads the parent folder, so that panes inside the mount have somewhere to go.
 */
#include <file_manager/app/connect_tasks/sshfs_tasks.hpp>
#include <core/try.hpp>

#include <file_manager/pane/filesystem_work.hpp>

#include <run/text.hpp>

#include <fmt/format.h>

#include <thread>

namespace file_manager {

namespace connect_work {

Result<SshfsMounted> sshfs_connect(const std::string& remote, const std::filesystem::path& mount_point,
                                   const sshfs::Programs& programs, std::chrono::milliseconds visible_within) {
    TAMLORE_TRY_VOID(sshfs::connect(remote, mount_point, programs));
    // A steady clock keeps the wait the same length when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + visible_within;
    std::optional<std::string> last_error;
    for (;;) {
        auto location = LocalProvider::location(mount_point);
        // A location that resolves is not enough: the mount point is an ordinary folder until the
        // mount appears, so its kind has to be RemoteMount as well.
        if (location && location->kind == LocationKind::RemoteMount) {
            return SshfsMounted{std::move(*location),
                                fmt::format("Connected '{}' at '{}'.", remote, run::text::lossy_path(mount_point))};
        }
        if (!location) {
            last_error = location.error().message;
        }
        // The deadline is tested after the lookup, so even a limit of zero gives the mount one
        // chance to be seen.
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(sshfs_visible_poll);
    }
    // The mount may still exist although it was never seen, so it is disconnected before the error
    // is returned. A failed cleanup only adds to the message; the result is Unavailable either
    // way.
    auto cleanup = sshfs::disconnect(mount_point, programs);
    std::string text = fmt::format("SSHFS exited successfully, but '{}' never appeared as a remote mount.",
                                   run::text::lossy_path(mount_point));
    if (last_error) {
        text += fmt::format(" Last mount-table error: {}.", *last_error);
    }
    if (!cleanup) {
        text += fmt::format(" Cleanup also failed: {}.", cleanup.error().message);
    }
    return fail(ProviderErrorKind::Unavailable, std::move(text));
}

Result<SshfsUnmounted> sshfs_disconnect(const LocalProvider& local, const std::filesystem::path& mount_root,
                                        const std::filesystem::path& parent, const sshfs::Programs& programs) {
    TAMLORE_TRY_VOID(sshfs::disconnect(mount_root, programs));
    // The parent is located and listed after the unmount, so the entries returned show the folder
    // as it stands without the mount.
    auto location = TAMLORE_TRY(LocalProvider::location(parent));
    auto entries = TAMLORE_TRY(local.list(location.id));
    return SshfsUnmounted{std::move(location), std::move(entries),
                          fmt::format("Disconnected '{}'.", run::text::lossy_path(mount_root))};
}

} // namespace connect_work

gui::Task<SshfsConnected> sshfs_connect_task(PaneId pane, SharedLocal, std::string remote, std::string mount_point,
                                             sshfs::Programs programs) {
    return gui::blocking(
        [remote = std::move(remote), mount_point = std::move(mount_point), programs = std::move(programs)] {
            return connect_work::sshfs_connect(remote, mount_point, programs);
        },
        [pane](Result<SshfsMounted> result) {
            return SshfsConnected{pane, std::move(result)};
        },
        [pane](std::string failure) {
            return SshfsConnected{pane, std::unexpected(join_error(failure))};
        });
}

gui::Task<SshfsDisconnected> sshfs_disconnect_task(std::vector<PaneId> panes, SharedLocal local,
                                                   std::filesystem::path mount_root, std::filesystem::path parent,
                                                   sshfs::Programs programs) {
    return gui::blocking(
        [local, mount_root = std::move(mount_root), parent = std::move(parent), programs = std::move(programs)] {
            return connect_work::sshfs_disconnect(*local, mount_root, parent, programs);
        },
        [panes](Result<SshfsUnmounted> result) {
            return SshfsDisconnected{panes, std::move(result)};
        },
        [panes](std::string failure) {
            return SshfsDisconnected{panes, std::unexpected(join_error(failure))};
        });
}

} // namespace file_manager
