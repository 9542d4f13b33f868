// Sources whose listings offer names that try to leave their folder ("..", "../x", "a/b", a NUL inside): each
// name is checked where it enters, and copying everything listed into a local folder writes nothing outside
// that folder. Peers: Amiga and Commodore images built here, the C64 Ultimate's FTP stand-in (pyftpdlib), the
// MEGA65 transfer tool's stand-in, the Apollo stand-in and a hostile SFTP server behind a real sshd and sshfs,
// all on loopback.

#include <file_manager/apollo_volume/apollo_volume_provider.hpp>
#include <file_manager/mega65_card/mega65_card_provider.hpp>
#include <file_manager/sources/listed_name.hpp>
#include <file_manager/ultimate/ultimate_provider.hpp>

#include "apollo_peer.hpp"
#include "ftp_device.hpp"
#include "queue_fixture.hpp"
#include "reading.hpp"
#include "sshfs_peer.hpp"
#include "stand_in.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace file_manager::queue {
namespace {

using disk::cbm::testing::run_tool;

class HostileNamesTest : public TransferQueueTest {
  protected:
    // Every path under the test's folder, relative to it.
    std::set<std::string> tree() const {
        std::set<std::string> paths;
        for (const auto& item : fs::recursive_directory_iterator(folder.path())) {
            paths.insert(fs::relative(item.path(), folder.path()).string());
        }
        return paths;
    }
    static std::vector<std::string> names_of(const std::vector<Entry>& entries) {
        std::vector<std::string> names;
        for (const Entry& entry : entries) {
            names.push_back(entry.host_name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Copies the entries into dst/inside; whatever the job's outcome, everything new under the test's folder
    // is inside that folder (`scratch` names files a stand-in keeps for itself).
    void copy_all_inside(const std::vector<Entry>& entries, const std::set<std::string>& scratch = {}) {
        fs::create_directories(folder / "dst" / "inside");
        const auto before = tree();
        queue.enqueue(entries, local(folder / "dst" / "inside"), 0, false);
        const auto outcome = next_outcome();
        EXPECT_TRUE(outcome.result) << outcome.result.error().message;
        for (const auto& path : tree()) {
            if (!before.contains(path) && !scratch.contains(path)) {
                EXPECT_TRUE(path.starts_with("dst/inside/")) << "written outside the destination: " << path;
            }
        }
        EXPECT_FALSE(fs::exists(folder / "dst" / "x"));
        EXPECT_FALSE(fs::exists(folder / "x"));
        EXPECT_FALSE(fs::exists(folder / "dst" / "up"));
    }
};

TEST(ListedNames, OnlyPlainNamesPass) {
    for (const std::string& name :
         std::vector<std::string>{"GAME.PRG", "...", "..x", "a b", "\xe9t\xe9", std::string(255, 'n')}) {
        EXPECT_TRUE(plain_listed_name(name)) << name;
    }
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "/", std::string("nul\0x", 5), std::string(256, 'n')}) {
        EXPECT_FALSE(plain_listed_name(name)) << name;
    }
    EXPECT_FALSE(plain_listed_name("SEVENTEEN-LETTERS", 16));
}

TEST_F(HostileNamesTest, AmigaImage) {
    const fs::path image = folder / "hostile.adf";
    auto made =
        run_tool({"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/make_adf.py", "hostile", image.string()},
                 folder.path());
    ASSERT_EQ(made.exit_code, 0) << made.output;
    auto root = router->open_location(LocalProvider::entry(local_location_id(folder.path()), image)->id);
    ASSERT_TRUE(root) << root.error().message;
    auto entries = router->list(root->id);
    ASSERT_TRUE(entries) << entries.error().message;
    // The name stored as "small.txt", two NULs and "junk" ends at its first NUL, and can be read.
    EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"good", "small.txt"}));
    copy_all_inside(*entries);
    EXPECT_EQ(fs::file_size(folder / "dst" / "inside" / "small.txt"), 100u);
    EXPECT_EQ(test_support::slurp(folder / "dst" / "inside" / "good" / "inner"), "inner");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "dst" / "inside" / "good"), fs::directory_iterator()), 1);
}

TEST_F(HostileNamesTest, CommodoreImage) {
    ASSERT_TRUE(disk::cbm::testing::tool_available("cc1541"));
    std::ofstream(folder / "seven.bin") << "escaped";
    const fs::path image = folder / "hostile.d64";
    auto made = run_tool({"cc1541",    "-q",        "-n",   "HOSTILE", "-f",        "..",        "-w",
                          "seven.bin", "-f",        "../X", "-w",      "seven.bin", "-f",        "A/B",
                          "-w",        "seven.bin", "-f",   "NULXX",   "-w",        "seven.bin", image.string()},
                         folder.path());
    ASSERT_EQ(made.exit_code, 0) << made.output;
    {
        // The fourth name's third byte becomes a NUL (directory: track 18, sector 1; names at 5 + 32 × i).
        std::fstream d64(image, std::ios::in | std::ios::out | std::ios::binary);
        d64.seekp(0x16600 + 32 * 3 + 5 + 3);
        d64.put('\0');
    }
    auto root = router->open_location(LocalProvider::entry(local_location_id(folder.path()), image)->id);
    ASSERT_TRUE(root) << root.error().message;
    auto entries = router->list(root->id);
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 4u);
    for (const Entry& entry : *entries) {
        EXPECT_TRUE(plain_listed_name(entry.host_name)) << entry.host_name;
    }
    copy_all_inside(*entries);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "dst" / "inside"), fs::directory_iterator()), 4);
}

TEST_F(HostileNamesTest, UltimateOverFtp) {
    test_support::FtpDevice device(folder / "peer", test_support::FtpDialect::Hostile);
    ASSERT_NE(device.port(), 0);
    fs::create_directories(device.root() / "Usb0" / "GOOD");
    std::ofstream(device.root() / "Usb0" / "GOOD.PRG") << "good";
    auto connected = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt);
    ASSERT_TRUE(connected) << connected.error().message;
    router->register_provider(*connected);
    auto entries = router->list((*connected)->location("/Usb0").id);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"GOOD", "GOOD.PRG"}));
    copy_all_inside(*entries, {"peer/commands.log"});
    EXPECT_EQ(test_support::slurp(folder / "dst" / "inside" / "GOOD.PRG"), "good");
    EXPECT_TRUE(fs::is_empty(folder / "dst" / "inside" / "GOOD"));
}

TEST_F(HostileNamesTest, Mega65CardThroughItsTool) {
    // The stand-in answers every run alike: each folder lists the same hostile rows, and a get writes 5 bytes.
    const std::string listing = "Directory of /\n"
                                "5 | 2024-01-02 03:04:05 | GOOD.PRG | \n"
                                "type: $01\n"
                                "5 | 2024-01-02 03:04:05 | X1 | ../../etc/x\n"
                                "type: $01\n"
                                "5 | 2024-01-02 03:04:05 | X2 | a/b\n"
                                "type: $01\n"
                                "5 | 2024-01-02 03:04:05 | X3 | ../x\n"
                                "type: $01\n"
                                "5 | 2024-01-02 03:04:05 | X4 | nul\x01\n"
                                "type: $01\n"
                                "<DIR> | 2024-01-02 03:04:05 | X5 | ../up\n"
                                "type: $02\n"
                                "  1 Dir(s), 5 File(s)\n"
                                "Downloaded 5 bytes in 0.1 seconds\n";
    std::string with_nul = listing;
    with_nul[with_nul.find('\x01')] = '\0';
    fs::create_directories(folder / "tool");
    const std::string tool = transfer::testing::write_stand_in(folder / "tool", {.out = with_nul, .get_bytes = 5});
    auto card = Mega65CardProvider::connect(tool, transfer::mega65ftp::Ethernet{});
    ASSERT_TRUE(card) << card.error().message;
    router->register_provider(*card);
    auto entries = router->list((*card)->location("/").id);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"GOOD.PRG"}));
    copy_all_inside(*entries, {"tool/argv"});
    EXPECT_EQ(test_support::slurp(folder / "dst" / "inside" / "GOOD.PRG"), "xxxxx");
}

TEST_F(HostileNamesTest, ApolloVolume) {
    transfer::testing::ApolloPeer peer("hostile-names");
    peer.write("Work/GOOD", "good");
    auto connected = ApolloVolumeProvider::connect(peer.host());
    ASSERT_TRUE(connected) << connected.error().message;
    router->register_provider(*connected);
    auto entries = router->list((*connected)->location("Work:").id);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"GOOD"}));
    copy_all_inside(*entries);
    EXPECT_EQ(test_support::slurp(folder / "dst" / "inside" / "GOOD"), "good");
}

TEST_F(HostileNamesTest, LocalFolder) {
    // Names a local folder can hold that look like paths to a careless reader, and a link that leads out.
    const fs::path source = folder / "src" / "odd";
    fs::create_directories(source / "...");
    for (const char* name : {"..x", "a\\b", "-rf", "...\n", "... "}) {
        std::ofstream(source / name) << name;
    }
    std::ofstream(source / "..." / "inner") << "inner";
    fs::create_directory_symlink("../..", source / "up");
    auto entries = router->list(local(source).id);
    ASSERT_TRUE(entries) << entries.error().message;
    std::vector<Entry> plain;
    for (const Entry& entry : *entries) {
        EXPECT_TRUE(plain_listed_name(entry.host_name)) << entry.host_name;
        if (entry.kind != EntryKind::Symlink) {
            plain.push_back(entry);
        }
    }
    copy_all_inside(plain);
    EXPECT_EQ(test_support::slurp(folder / "dst" / "inside" / "..." / "inner"), "inner");
    EXPECT_EQ(test_support::slurp(folder / "dst" / "inside" / "a\\b"), "a\\b");
}

// sshfs talks to a hostile SFTP server (started in place of ssh, so no login shell stands between them); the
// mount is read through the kernel, which refuses a listing that holds a "/" in a name: that folder then
// cannot be listed, and nothing is written anywhere.
class HostileSftpTest : public sshfs_testing::SshfsPeerTest {
  protected:
    void SetUp() override {
        SshfsPeerTest::SetUp();
        const fs::path dir = folder.path();
        sshfs_testing::write_program(dir / "hostile-server",
                                     fmt::format("#!/bin/sh\nexec /usr/bin/python3 {}/hostile_sftp.py {}\n",
                                                 TAMLORE_TEST_DATA_DIR, (dir / "remote").string()));
        sshfs_testing::write_program(dir / "hostile-sshfs",
                                     fmt::format("#!/bin/sh\nexec /usr/bin/sshfs -o ssh_command={} \"$@\"\n",
                                                 (dir / "hostile-server").string()));
        programs.mount = {(dir / "hostile-sshfs").string()};
    }
};

TEST_F(HostileSftpTest, SshfsMount) {
    const fs::path point = folder / "mnt";
    auto connected = sshfs::connect("testhost:/", point, programs);
    ASSERT_TRUE(connected) << connected.error().message;
    auto router = std::make_shared<ProviderRouter>();
    fs::create_directories(folder / "dst" / "inside");
    std::set<std::string> before;
    for (const auto& item : fs::recursive_directory_iterator(folder / "dst")) {
        before.insert(item.path().string());
    }
    for (const fs::path& listed : {point, point / "sub"}) {
        auto location = LocalProvider::location(listed);
        ASSERT_TRUE(location) << location.error().message;
        auto entries = router->list(location->id);
        if (!entries) {
            continue; // the kernel refused the listing
        }
        std::vector<Entry> plain;
        for (const Entry& entry : *entries) {
            EXPECT_TRUE(plain_listed_name(entry.host_name)) << entry.host_name;
            plain.push_back(entry);
        }
        test_support::ApprovingHost host;
        JoinedThreads threads;
        TransferQueue queue{router, host.gate(), threads.starter()};
        queue.enqueue(plain, *LocalProvider::location(folder / "dst" / "inside"), 0, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!queue.poll() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (const auto& item : fs::recursive_directory_iterator(folder / "dst")) {
        if (!before.contains(item.path().string())) {
            EXPECT_TRUE(item.path().string().starts_with((folder / "dst" / "inside").string() + "/")) << item.path();
        }
    }
    EXPECT_FALSE(fs::exists(folder / "x"));
    EXPECT_FALSE(fs::exists(folder / "dst" / "x"));
    EXPECT_FALSE(fs::exists(folder / "up"));
}

} // namespace
} // namespace file_manager::queue
