// A scripted FTP peer on 127.0.0.1 for what a friendly server never sends: multi-line greetings, broken
// passive replies, short or endless replies, a 451 after the data.

#include <file_manager/ultimate/ftp.hpp>
#include <file_manager/ultimate/ultimate_provider.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace file_manager {
namespace {

int listen_on_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Answers each command line it reads with the next scripted text; the greeting goes first. A reply text
// of "<data>" opens the data port announced by "PASV" and sends `data` on it before the next reply.
class ScriptedPeer {
  public:
    ScriptedPeer(std::string greeting, std::vector<std::string> replies, std::string data = {})
        : listener_(listen_on_loopback(port_)), data_listener_(listen_on_loopback(data_port_)) {
        thread_ = std::thread([this, greeting = std::move(greeting), replies = std::move(replies),
                               data = std::move(data)] { serve(greeting, replies, data); });
    }
    ~ScriptedPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        ::shutdown(data_listener_, SHUT_RDWR);
        thread_.join();
        ::close(data_listener_);
    }
    std::uint16_t port() const { return port_; }
    std::uint16_t data_port() const { return data_port_; }
    std::vector<std::string> received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

  private:
    void serve(const std::string& greeting, const std::vector<std::string>& replies, const std::string& data) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        send(client, greeting);
        std::string pending;
        for (const auto& reply : replies) {
            std::size_t newline;
            while ((newline = pending.find('\n')) == std::string::npos) {
                char chunk[256];
                const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) {
                    ::close(client);
                    return;
                }
                pending.append(chunk, static_cast<std::size_t>(got));
            }
            received_.push_back(pending.substr(0, newline - 1));
            pending.erase(0, newline + 1);
            std::string text = reply;
            if (const auto at = text.find("{P}"); at != std::string::npos) {
                text.replace(at, 3, std::to_string(data_port_ / 256) + "," + std::to_string(data_port_ % 256));
            }
            if (text.starts_with("<trickle>")) {
                // "<trickle>N": a reply of N lines, one every 50 ms, then its last line; each line comes well
                // within the per-read limit. It stops once the client has gone.
                const int lines = std::stoi(text.substr(9));
                bool open = send(client, "250-start\r\n");
                for (int i = 0; i < lines && open; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    open = send(client, " type=file; x\r\n");
                }
                send(client, "250 end\r\n");
                continue;
            }
            if (text.starts_with("<trickle-data>")) {
                // "<trickle-data>before|after": as "<data>", but one byte of the data every 100 ms, each well
                // within the per-read limit, until the data ends or the client has gone.
                const std::size_t bar = text.find('|');
                send(client, text.substr(14, bar - 14));
                const int channel = ::accept(data_listener_, nullptr, nullptr);
                bool open = true;
                for (std::size_t i = 0; i < data.size() && open; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    open = send(channel, data.substr(i, 1));
                }
                ::close(channel);
                if (bar != std::string::npos) {
                    send(client, text.substr(bar + 1));
                }
                continue;
            }
            if (text.starts_with("<data>")) {
                // "<data>before|after": the reply, the data on its own connection, then the closing reply.
                const std::size_t bar = text.find('|');
                send(client, text.substr(6, bar - 6));
                const int channel = ::accept(data_listener_, nullptr, nullptr);
                send(channel, data);
                ::close(channel);
                if (bar != std::string::npos) {
                    send(client, text.substr(bar + 1));
                }
                continue;
            }
            send(client, text);
        }
        char rest[256];
        while (::recv(client, rest, sizeof rest, 0) > 0) {
        }
        ::close(client);
    }
    static bool send(int fd, const std::string& text) {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    std::uint16_t port_ = 0;
    std::uint16_t data_port_ = 0;
    int listener_;
    int data_listener_;
    std::thread thread_;
    std::vector<std::string> received_;
};

const std::string login_replies[] = {"331 Password please\r\n", "230 In\r\n", "200 Binary\r\n"};

std::vector<std::string> after_login(std::vector<std::string> more) {
    std::vector<std::string> all(std::begin(login_replies), std::end(login_replies));
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

const ftp::Timeouts quick{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000),
                          std::chrono::milliseconds(2000)};

TEST(FtpScripted, MultiLineGreetingAndPasswordLogin) {
    ScriptedPeer peer("220-Welcome\r\n220-second line\r\n220 ULTIMATE FTP: ready \r\n", after_login({}));
    {
        auto connected = ftp::Control::connect("127.0.0.1", peer.port(), quick);
        ASSERT_TRUE(connected) << connected.error().message;
        EXPECT_EQ(connected->second, "Welcome");
        connected->first.mark_lost();
    }
    EXPECT_EQ(peer.received(), (std::vector<std::string>{"USER anonymous", "PASS visitorxy@", "TYPE I"}));
}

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

TEST(FtpScripted, PasswordProtectedDevicesAreNamed) {
    ScriptedPeer peer("220 ready\r\n", {"331 Password\r\n", "530 Nope\r\n"});
    auto connected = ftp::Control::connect("127.0.0.1", peer.port(), quick);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind, ProviderErrorKind::PermissionDenied);
    EXPECT_EQ(connected.error().message,
              "'127.0.0.1' has an FTP password set; the file manager stores no passwords and cannot log in.");
}

TEST(FtpScripted, ShortRepliesLoseTheControlAndNothingMoreIsSent) {
    ScriptedPeer peer("220 ready\r\n", after_login({"2x\r\n"}));
    {
        auto connected = ftp::Control::connect("127.0.0.1", peer.port(), quick);
        ASSERT_TRUE(connected);
        ftp::Control& control = connected->first;
        auto reply = control.command("NOOP");
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, "Lost the connection to 127.0.0.1: unreadable reply '2x'");
        EXPECT_TRUE(control.lost());
        auto next = control.command("NOOP");
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error().message, "The connection to 127.0.0.1 was lost.");
    }
    EXPECT_EQ(peer.received().size(), 4u);
}

TEST(FtpScripted, EndlessRepliesAreCut) {
    std::string endless = "250-start\r\n";
    for (std::size_t i = 0; i < ftp::max_reply_lines + 10; ++i) {
        endless += " type=file; x\r\n";
    }
    ScriptedPeer peer("220 ready\r\n", after_login({endless, std::string(ftp::max_line_bytes + 100, 'x')}));
    auto connected = ftp::Control::connect("127.0.0.1", peer.port(), quick);
    ASSERT_TRUE(connected);
    auto reply = connected->first.command("MLST /x");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, ProviderErrorKind::Unavailable);
    EXPECT_TRUE(connected->first.lost());
}

TEST(FtpScripted, ATricklingReplyMustCompleteWithinOneLimit) {
    // 900 lines at 50 ms take 45 s, far beyond the 2 s a whole reply may take, though each line is quick.
    ScriptedPeer peer("220 ready\r\n", after_login({"<trickle>900"}));
    auto connected = ftp::Control::connect("127.0.0.1", peer.port(), quick);
    ASSERT_TRUE(connected);
    auto reply = connected->first.command("MLST /x");
    ASSERT_FALSE(reply) << "a reply trickling for 45 seconds was accepted";
    EXPECT_EQ(reply.error().kind, ProviderErrorKind::Unavailable);
    EXPECT_TRUE(connected->first.lost());
}

// A listing or a download that trickles one byte every 100 ms for 12 s, each byte well within the 1 s limit of
// a wait, fails once its 1 s data limit is spent: the trickle does not hold the worker.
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
        const auto started = std::chrono::steady_clock::now();
        auto listing = (*provider)->list(LocationId{(*provider)->id(), "/Usb0"});
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(listing) << "a listing trickling for 12 seconds was accepted";
        EXPECT_EQ(listing.error().message, "Lost the connection to 127.0.0.1: Connection timed out");
        EXPECT_LT(took, std::chrono::seconds(6));
    }
    {
        ScriptedPeer device("220 ready\r\n",
                            after_login({"200 ok\r\n", "227 Entering Passive Mode (127,0,0,1,{P})\r\n",
                                         "<trickle-data>150 Sending\r\n|226 Done\r\n"}),
                            trickle);
        auto provider = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt, one_second);
        ASSERT_TRUE(provider) << provider.error().message;
        const auto started = std::chrono::steady_clock::now();
        auto reader = (*provider)->open_read(EntryId{LocationId{(*provider)->id(), "/"}, "/f.prg"});
        ASSERT_TRUE(reader) << reader.error().message;
        std::uint8_t buffer[64];
        Result<std::size_t> last = 1;
        while (last && *last > 0) {
            last = (*reader)->read(buffer);
        }
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(last) << "a download trickling for 12 seconds was accepted";
        EXPECT_EQ(last.error().message, "Connection timed out");
        EXPECT_LT(took, std::chrono::seconds(6));
    }
}

TEST(FtpScripted, PassiveRepliesMustHoldSixNumbers) {
    ScriptedPeer five("220 ready\r\n", after_login({"227 Entering Passive Mode (127,0,0,1,4)\r\n"}));
    auto a = ftp::Control::connect("127.0.0.1", five.port(), quick);
    ASSERT_TRUE(a);
    auto data = a->first.open_data();
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message,
              "Lost the connection to 127.0.0.1: unreadable passive reply '227 Entering Passive Mode (127,0,0,1,4)'");

    ScriptedPeer big("220 ready\r\n", after_login({"227 Entering Passive Mode (127,0,0,1,256,1)\r\n"}));
    auto b = ftp::Control::connect("127.0.0.1", big.port(), quick);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->first.open_data());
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
