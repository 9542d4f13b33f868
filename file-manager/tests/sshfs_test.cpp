// SSHFS against a real sshd on 127.0.0.1 with key login.

#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sources/mounts.hpp>
#include <file_manager/sshfs/sshfs.hpp>

#include "sshfs_peer.hpp"
#include "test_support.hpp"

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

using sshfs_testing::SshfsPeerTest;
using sshfs_testing::write_program;
using SshfsTest = SshfsPeerTest;

TEST_F(SshfsTest, MountsBrowsesWithoutReplacingAndUnmounts) {
    const fs::path point = folder / "mnt";
    const std::string remote = "testhost:" + (folder / "remote").string();
    auto connected = sshfs::connect(remote, point, programs);
    ASSERT_TRUE(connected) << connected.error().message;
    ASSERT_TRUE(mounted(point));

    LocalProvider provider;
    auto location = LocalProvider::location(point);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->kind, LocationKind::RemoteMount);
    auto root = provider.remote_mount_root(location->id);
    ASSERT_TRUE(root && *root);
    EXPECT_EQ(**root, point);
    auto listing = provider.list(location->id);
    ASSERT_TRUE(listing) << listing.error().message;
    ASSERT_EQ(listing->size(), 2u);

    // sshfs refuses RENAME_NOREPLACE: files and folders still never replace.
    auto made = provider.create_file(location->id, "b.txt");
    ASSERT_TRUE(made) << made.error().message;
    auto clash = provider.rename(made->id, "a.txt");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().kind, ProviderErrorKind::Conflict);
    auto folder_made = provider.create_directory(location->id, "newdir");
    ASSERT_TRUE(folder_made);
    auto folder_clash = provider.rename(folder_made->id, "sub");
    ASSERT_FALSE(folder_clash);
    EXPECT_EQ(folder_clash.error().kind, ProviderErrorKind::Conflict);
    auto renamed = provider.rename(made->id, "c.txt");
    ASSERT_TRUE(renamed) << renamed.error().message;
    auto folder_renamed = provider.rename(folder_made->id, "moved");
    ASSERT_TRUE(folder_renamed) << folder_renamed.error().message;
    EXPECT_TRUE(fs::is_directory(folder / "remote" / "moved"));
    EXPECT_EQ(testing::read_bytes(folder / "remote" / "a.txt"), testing::bytes_of("alpha"));
    auto image = provider.create_image(location->id, "x.d64", NewImageFormat::D64, "X", "XX", false);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "New disk images can only be created in a local folder.");

    // A busy mount refuses to go.
    int busy = ::open((point / "a.txt").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ::chdir(point.c_str());
    auto refused = sshfs::disconnect(point, programs);
    ::chdir("/");
    ::close(busy);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("Unmount exited with status 1")) << refused.error().message;

    auto gone = sshfs::disconnect(point, programs);
    ASSERT_TRUE(gone) << gone.error().message;
    EXPECT_FALSE(mounted(point));
    auto not_remote = sshfs::disconnect(folder.path(), programs);
    ASSERT_FALSE(not_remote);
}

TEST_F(SshfsTest, InputsAreCheckedBeforeAnythingRuns) {
    const fs::path point = folder / "mnt";
    for (const char* bad : {"devbox", "   ", "-oProxyCommand=touch /tmp/x:/y"}) {
        auto refused = sshfs::connect(bad, point, programs);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message, "Remote must use SSHFS form 'ssh-config-host:/remote/path'.");
    }
    EXPECT_EQ(sshfs::connect("h:/x", "mnt", programs).error().message, "Mount point must be an absolute path.");
    std::ofstream(folder / "file") << "x";
    EXPECT_EQ(sshfs::connect("h:/x", folder / "file", programs).error().message, "Mount point is not a directory.");
    std::ofstream(point / ".hidden") << "x";
    EXPECT_EQ(sshfs::connect("h:/x", point, programs).error().message, "Mount point must be empty.");
    fs::remove(point / ".hidden");

    sshfs::Programs missing;
    missing.mount = {};
    missing.mount_fallback = (folder / "no-such-sshfs").string();
    auto unavailable = sshfs::connect("h:/x", point, missing);
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().message, "SSHFS is unavailable. Install 'sshfs' and ensure it is on PATH.");
}

TEST_F(SshfsTest, FailingAndSilentPeers) {
    const fs::path point = folder / "mnt";
    write_program(folder / "fails", "#!/bin/sh\necho 'read: Connection reset by peer' >&2\nexit 1\n");
    sshfs::Programs failing;
    failing.mount = {(folder / "fails").string()};
    auto failed = sshfs::connect("h:/x", point, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "SSHFS exited with status 1: read: Connection reset by peer");
    EXPECT_EQ(failed.error().kind, ProviderErrorKind::Unavailable);

    // A listener that never speaks: ssh gives up within its own connect limit and sshfs reports it.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(silent, 4);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    std::ofstream(folder / "silent_config") << fmt::format(
        "Host silent\n  HostName 127.0.0.1\n  Port {}\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n",
        ntohs(address.sin_port));
    write_program(folder / "silent",
                  fmt::format("#!/bin/sh\nexec /usr/bin/sshfs -F {} \"$@\"\n", (folder / "silent_config").string()));
    sshfs::Programs quiet;
    quiet.mount = {(folder / "silent").string()};
    // Without that limit the connect would wait for the listener for ever (this test would run out of time).
    auto timed_out = sshfs::connect("silent:/x", point, quiet);
    ::close(silent);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, ProviderErrorKind::Unavailable);
    EXPECT_EQ(timed_out.error().message, "SSHFS exited with status 1: read: Connection reset by peer");
    EXPECT_FALSE(mounted(point));

    EXPECT_EQ(sshfs::stderr_suffix("  \n"), "");
    EXPECT_EQ(sshfs::status_result("SSHFS", 9, "").error().message, "SSHFS exited after a signal");
}

// A mount program that is still running at the deadline and only then gets the mount made: the connect
// has already given up, so the mount it finds once the program and everything it started are done is
// taken away again instead of being left behind under a failed connect, even while something holds it busy.
TEST_F(SshfsTest, AMountMadeAfterTheTimeOutGaveUpIsUnmounted) {
    const fs::path point = folder / "mnt";
    struct Case {
        std::string name;
        bool held_busy;
    };
    for (const Case& each : {Case{"idle", false}, Case{"held open", true}}) {
        SCOPED_TRACE(each.name);
        const fs::path made = folder / ("late-mount-status-" + std::to_string(each.held_busy));
        const fs::path holder = folder / ("holder-" + std::to_string(each.held_busy));
        // The stand-in first starts a part of its own that mounts for real once the stand-in is gone, then
        // waits as a plain sleep: the connect's stop ends it at once, however loaded the machine, and nothing
        // has to run in time after the signal. The mounting part keeps the error pipe open until sshfs has
        // mounted (and, in the busy case, a file in the mount is held open by a process of its own) and its
        // status is written, so the connect waits for it.
        const std::string hold = each.held_busy ? fmt::format("sleep 1000 < {}/a.txt > /dev/null 2>&1 & echo $! > {}; ",
                                                              point.string(), holder.string())
                                                : std::string();
        write_program(folder / "late", fmt::format("#!/bin/sh\n"
                                                   "(while kill -0 $$ 2>/dev/null; do sleep 0.05; done; "
                                                   "/usr/bin/sshfs -F {} \"$@\"; status=$?; {}echo $status > {}) &\n"
                                                   "exec sleep 1000\n",
                                                   (folder / "ssh_config").string(), hold, made.string()));
        sshfs::Programs late = programs;
        late.mount = {(folder / "late").string()};
        late.limit = std::chrono::seconds(2);

        auto gave_up = sshfs::connect("testhost:" + (folder / "remote").string(), point, late);
        ASSERT_FALSE(gave_up);
        EXPECT_EQ(gave_up.error().kind, ProviderErrorKind::Unavailable);
        EXPECT_EQ(gave_up.error().message, "SSHFS did not create a remote mount within 2 seconds");
        ASSERT_EQ(testing::read_bytes(made), testing::bytes_of("0\n")) << "the late mount was never made";
        EXPECT_FALSE(mounted(point));
        EXPECT_TRUE(fs::is_empty(point));
        if (each.held_busy) {
            const auto pid_text = testing::read_bytes(holder);
            ::kill(std::stoi(std::string(pid_text.begin(), pid_text.end())), SIGKILL);
        }
    }
}

} // namespace
} // namespace file_manager
