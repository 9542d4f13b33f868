/*
 * Runs the mount and unmount tasks to their one message each and checks that message together with
 * the real state of the mount. The peer fixture supplies the folders, the programs to run and the
 * mounted() check. Failures travel inside the message's result, beside the pane or panes it is
 * for.
 */
#include <file_manager/app/connect_tasks/sshfs_tasks.hpp>

#include "pane/task_harness.hpp"
#include "sshfs_peer.hpp"

#include <gtest/gtest.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;

using task_harness::run_one;

using SshfsTasks = sshfs_testing::SshfsPeerTest;

// The four tasks depend on their order: each starts from the mount state the one before it left
// behind.
TEST_F(SshfsTasks, MountOpensAsARemoteMountAndUnmountListsTheParent) {
    auto local = std::make_shared<LocalProvider>();
    const fs::path point = folder / "mnt";
    const std::string remote = "testhost:" + (folder / "remote").string();
    const SshfsConnected connected =
        run_one(sshfs_connect_task(PaneId::Right, local, remote, point.string(), programs));
    EXPECT_EQ(connected.pane, PaneId::Right);
    ASSERT_TRUE(connected.result) << connected.result.error().message;
    EXPECT_EQ(connected.result->location.kind, LocationKind::RemoteMount);
    EXPECT_EQ(connected.result->location.id.opaque, point.string());
    EXPECT_EQ(connected.result->notice, "Connected '" + remote + "' at '" + point.string() + "'.");
    // The mount is read through the ordinary local provider, and the two entries are those of the
    // fixture's remote folder.
    auto listed = local->list(connected.result->location.id);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(listed->size(), 2u);

    // A second mount on the same folder is refused by the mount function and nothing changes.
    const SshfsConnected again = run_one(sshfs_connect_task(PaneId::Left, local, remote, point.string(), programs));
    ASSERT_FALSE(again.result);
    EXPECT_TRUE(mounted(point));

    // Both panes are passed and must come back in the same order; they share one result with the
    // parent and its entries.
    const SshfsDisconnected gone =
        run_one(sshfs_disconnect_task({PaneId::Left, PaneId::Right}, local, point, folder.path(), programs));
    EXPECT_EQ(gone.panes, (std::vector{PaneId::Left, PaneId::Right}));
    ASSERT_TRUE(gone.result) << gone.result.error().message;
    EXPECT_FALSE(mounted(point));
    EXPECT_EQ(gone.result->parent.id.opaque, folder.path().string());
    EXPECT_EQ(gone.result->notice, "Disconnected '" + point.string() + "'.");
    // Unmounting leaves the mount folder itself in place, so the parent still lists it.
    EXPECT_TRUE(std::ranges::any_of(gone.result->entries, [](const Entry& e) { return e.name == "mnt"; }));

    // The folder is a plain one by now, so there is nothing to unmount and the result is an error.
    const SshfsDisconnected not_mounted =
        run_one(sshfs_disconnect_task({PaneId::Left}, local, point, folder.path(), programs));
    EXPECT_FALSE(not_mounted.result);
}

TEST_F(SshfsTasks, BlankOrMalformedRemotesFailInsideTheMessage) {
    auto local = std::make_shared<LocalProvider>();
    // The colon separates host from path, and this remote has none.
    const SshfsConnected refused =
        run_one(sshfs_connect_task(PaneId::Left, local, "no-colon", (folder / "mnt").string(), programs));
    ASSERT_FALSE(refused.result);
    EXPECT_EQ(refused.result.error().message, "Remote must use SSHFS form 'ssh-config-host:/remote/path'.");
}

} // namespace
} // namespace file_manager
