// The Ultimate's storage against a scripted FTP peer: greetings, trickling data, a 451 after the data and
// listing lines that would leave the folder.

#include <file_manager/ultimate/ultimate_provider.hpp>

#include "ftp_scripted_peer.hpp"

#include <gtest/gtest.h>

namespace file_manager {
namespace {

using ftp::scripted::after_login;
using ftp::scripted::quick;
using ftp::scripted::ScriptedPeer;

// The greeting names the server in the connect notice ("Connected {} at '{}'."): only its text is kept.
struct GreetingCase {
    std::string greeting;
    std::string label;
};

class FtpGreeting : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(FtpGreeting, NamesTheServer) {
    ScriptedPeer peer(GetParam().greeting, after_login({}));
    auto provider = UltimateProvider::connect("127.0.0.1", peer.port(), std::nullopt, quick);
    ASSERT_TRUE(provider) << provider.error().message;
    EXPECT_EQ((*provider)->label(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpGreeting,
    ::testing::Values(
        GreetingCase{"220 pyftpdlib 1.5.7 ready.\r\n", "pyftpdlib 1.5.7"},
        GreetingCase{"220 ULTIMATE-II+ FTP: ready\r\n", "ULTIMATE-II+"},
        GreetingCase{"220 (vsFTPd 3.0.3)\r\n", "vsFTPd 3.0.3"},
        GreetingCase{"220 ProFTPD Server (Debian) [::1]\r\n", "ProFTPD Server (Debian) [::1]"},
        GreetingCase{"220 FTP Server Ready!\r\n", "FTP Server"},
        GreetingCase{"220 Welcome to the box.\r\n", "Welcome to the box"}, GreetingCase{"220 already\r\n", "already"},
        GreetingCase{"220---------- Welcome to Pure-FTPd [TLS] ----------\r\n220-You are user number 1.\r\n"
                     "220 This is a private system.\r\n",
                     "Welcome to Pure-FTPd [TLS]"},
        GreetingCase{"220-\r\n220-  Device one  \r\n220 \r\n", "Device one"}, GreetingCase{"220 \r\n", "127.0.0.1"},
        GreetingCase{"220 ready.\r\n", "127.0.0.1"}, GreetingCase{"220 ---\r\n", "127.0.0.1"}));

// A listing or a download that trickles one byte every 100 ms for 12 s, each byte well within the 1 s limit of
// a wait, fails once its 1 s data limit is spent, while the peer is still trickling: the trickle does not hold
// the worker.
TEST(FtpScripted, ATricklingDataConnectionFailsWithinItsLimit) {
    const ftp::Timeouts one_second{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000),
                                   std::chrono::milliseconds(1000)};
    const std::string trickle = std::string(120, 'x');
    {
        ScriptedPeer device("220 ready\r\n",
                            after_login({"200 ok\r\n", "250 ok\r\n", "227 Entering Passive Mode (127,0,0,1,{P})\r\n",
                                         "<trickle-data>150 Here\r\n|226 Done\r\n"}),
                            trickle);
        auto provider = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt, one_second);
        ASSERT_TRUE(provider) << provider.error().message;
        auto listing = (*provider)->list(LocationId{(*provider)->id(), "/Usb0"});
        ASSERT_FALSE(listing) << "a listing trickling for 12 seconds was accepted";
        EXPECT_EQ(listing.error().message, "Lost the connection to 127.0.0.1: Connection timed out");
        EXPECT_FALSE(device.trickled_all()) << "the listing waited for the whole trickle";
    }
    {
        ScriptedPeer device("220 ready\r\n",
                            after_login({"200 ok\r\n", "227 Entering Passive Mode (127,0,0,1,{P})\r\n",
                                         "<trickle-data>150 Sending\r\n|226 Done\r\n"}),
                            trickle);
        auto provider = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt, one_second);
        ASSERT_TRUE(provider) << provider.error().message;
        auto reader = (*provider)->open_read(EntryId{LocationId{(*provider)->id(), "/"}, "/f.prg"});
        ASSERT_TRUE(reader) << reader.error().message;
        std::uint8_t buffer[64];
        Result<std::size_t> last = 1;
        while (last && *last > 0) {
            last = (*reader)->read(buffer);
        }
        ASSERT_FALSE(last) << "a download trickling for 12 seconds was accepted";
        EXPECT_EQ(last.error().message, "Connection timed out");
        EXPECT_FALSE(device.trickled_all()) << "the download waited for the whole trickle";
    }
}

TEST(FtpScripted, ADownloadEndingIn451FailsItsLastRead) {
    // The passive reply names another address: the data still goes to the control's own peer.
    ScriptedPeer device("220 ready\r\n",
                        after_login({"200 ok\r\n", "227 Entering Passive Mode (10,9,8,7,{P})\r\n",
                                     "<data>150 Sending\r\n|451 Aborted\r\n"}),
                        "payload");
    auto provider = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt, quick);
    ASSERT_TRUE(provider) << provider.error().message;
    auto reader = (*provider)->open_read(EntryId{LocationId{(*provider)->id(), "/"}, "/f.prg"});
    ASSERT_TRUE(reader) << reader.error().message;
    std::uint8_t buffer[64];
    auto first = (*reader)->read(buffer);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *first), "payload");
    Result<std::size_t> last = 1;
    while (last && *last > 0) {
        last = (*reader)->read(buffer);
    }
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().message, "the device reported '451 Aborted' after sending the file");
}

TEST(FtpScripted, ListingLinesNeverBecomePathsOutsideTheFolder) {
    // Names with "/" or NUL, "." and "..", and the folder itself under another name are dropped: they would
    // leave the folder or make a recursive delete walk for ever.
    const std::string lines = std::string("type=cdir; /Usb0\r\n") + "type=pdir; up\r\ntype=file;size=3; a/b\r\n" +
                              "type=file;size=3; ..\r\ntype=dir; .\r\n" + std::string("type=file; nul\0x\r\n", 18) +
                              "type=file;size=7; GOOD.PRG\r\ntype=dir; SUB\r\n";
    ScriptedPeer device("220 ready\r\n",
                        after_login({"200 ok\r\n", "250 ok\r\n", "227 Entering Passive Mode (127,0,0,1,{P})\r\n",
                                     "<data>150 Here\r\n|226 Done\r\n"}),
                        lines);
    auto provider = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt, quick);
    ASSERT_TRUE(provider) << provider.error().message;
    auto listing = (*provider)->list(LocationId{(*provider)->id(), "/Usb0"});
    ASSERT_TRUE(listing) << listing.error().message;
    ASSERT_EQ(listing->size(), 2u);
    EXPECT_EQ((*listing)[0].id.opaque, "/Usb0/SUB");
    EXPECT_EQ((*listing)[1].id.opaque, "/Usb0/GOOD.PRG");
    EXPECT_EQ((*listing)[1].size, 7u);
}

} // namespace
} // namespace file_manager
