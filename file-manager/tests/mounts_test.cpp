/*
 * Checks how mountinfo text is parsed into records, and how records decide whether a path lies on
 * a remote mount. Two tests use fixed input; the last one reads the mounts of the machine it runs
 * on.
 */
#include <file_manager/sources/mounts.hpp>

#include <gtest/gtest.h>

namespace file_manager::mounts {
namespace {

TEST(Mounts, ParsesMountinfoWithEscapes) {
    // The lines carry one, no and two optional fields before the lone dash, so the type and source
    // must be located from the dash. Octal escapes stand for a space (040), a backslash (134) and
    // a tab (011).
    const auto records =
        parse_mountinfo("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                        "40 22 0:35 / /home/me/my\\040mnt rw,nosuid - fuse.sshfs build:/srv/a\\134b rw,user_id=0\n"
                        "41 22 0:36 / /odd\\011tab rw master:2 propagation_from:1 - tmpfs tmpfs rw\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].mount_point, "/home/me/my mnt");
    EXPECT_EQ(records[1].fs_type, "fuse.sshfs");
    EXPECT_EQ(records[1].source, "build:/srv/a\\b");
    EXPECT_EQ(records[2].mount_point, "/odd\ttab");
    EXPECT_EQ(records[2].fs_type, "tmpfs");
}

TEST(Mounts, TheDeepestMountDecidesAndLaterRecordsWinTies) {
    const std::vector<MountRecord> records = {
        {"/", "ext4", "/dev/sda1"},
        {"/home/me/mnt", "fuse.sshfs", "build:/srv"},
        {"/home/me/mnt/img", "ext4", "/dev/loop0"},
        {"/over", "fuse.sshfs", "a:/"},
        {"/over", "ext4", "/dev/sdb"},
        {"/n1", "nfs", "server:/export"},
        {"/n2", "nfs", "fuse-t:/proj"},
        {"/m1", "macfuse", "nohost"},
        {"/m2", "macfuse", "host:/x"},
    };
    EXPECT_EQ(remote_mount_root_in(records, "/home/me/mnt/src/a.c"), std::filesystem::path("/home/me/mnt"));
    EXPECT_EQ(remote_mount_root_in(records, "/home/me/mnt"), std::filesystem::path("/home/me/mnt"));
    // Matching goes by whole path components, so "mntx" is not inside "mnt".
    EXPECT_EQ(remote_mount_root_in(records, "/home/me/mntx"), std::nullopt);
    // The local image mounted inside the remote folder is the deeper match, so it decides.
    EXPECT_EQ(remote_mount_root_in(records, "/home/me/mnt/img/x"), std::nullopt);
    EXPECT_EQ(remote_mount_root_in(records, "/etc/passwd"), std::nullopt);
    EXPECT_EQ(remote_mount_root_in(records, "/over/x"), std::nullopt);
    EXPECT_EQ(remote_mount_root_in(records, "/n1/x"), std::nullopt);
    // The type alone is not enough: this nfs record counts as remote through its "fuse-t:" source,
    // and macfuse needs a source with a host part.
    EXPECT_EQ(remote_mount_root_in(records, "/n2/x"), std::filesystem::path("/n2"));
    EXPECT_EQ(remote_mount_root_in(records, "/m1/x"), std::nullopt);
    EXPECT_EQ(remote_mount_root_in(records, "/m2/x"), std::filesystem::path("/m2"));
}

TEST(Mounts, TheRunningSystemHasARootAndNoRemoteMountThere) {
    auto records = current_mounts();
    ASSERT_TRUE(records) << records.error().message;
    EXPECT_FALSE(records->empty());
    auto kind = location_kind("/");
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, LocationKind::Local);
}

} // namespace
} // namespace file_manager::mounts
