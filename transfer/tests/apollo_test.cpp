#include "apollo_peer.hpp"

#include "transfer/apollo/apollo.hpp"

#include <test_support/refused_port.hpp>

#include <gtest/gtest.h>

namespace transfer::apollo {
namespace {

using namespace std::chrono_literals;
using testing::ApolloPeer;

// Generous for a loaded machine; the tests of silence use short limits of their own.
const Limits quick{3000ms, 10000ms, 10000ms};
// For peers that go silent: the client waits a limit out in full, so one second keeps those tests
// brief.
const Limits short_wait{1000ms, 1000ms, 1000ms};

// Uses EXPECT_TRUE because the ASSERT macros return without a value and would not compile in a
// function that returns a connection.
Connection open_to(const ApolloPeer& peer, const Limits& limits = quick) {
    auto connection = Connection::open(peer.host(), limits);
    EXPECT_TRUE(connection) << connection.error().message();
    return std::move(*connection);
}

// Reduces a result to one string, so a single EXPECT_EQ checks both whether a call failed and with
// which text, and an unexpected failure prints its message.
template <typename T> std::string failure(const Result<T>& result) {
    return result ? std::string("succeeded") : result.error().message();
}

TEST(ApolloClient, VersionVolumesAndListings) {
    ApolloPeer peer;
    peer.write("Work/Games/a.exe", "12345");
    peer.write("Work/Games/Sub/x", "");
    auto connection = open_to(peer);
    EXPECT_EQ(connection.version(), (Version{1, 2, 3}));
    // The two volumes are the folders that ApolloPeer::make_root creates.
    EXPECT_EQ(connection.volumes(), (std::vector<std::string>{"System", "Work"}));
    auto listed = connection.list_dir("Work:Games");
    ASSERT_TRUE(listed) << listed.error().message();
    // A drawer is listed with size 0 and true as its last field; a.exe has the 5 bytes written
    // above.
    EXPECT_EQ(*listed, (std::vector<DirEntry>{{"Sub", "Sub", 0, true}, {"a.exe", "a.exe", 5, false}}));
    EXPECT_EQ(failure(connection.list_dir("Work:Nothing")), "the Apollo has no 'Work:Nothing'");
    EXPECT_EQ(failure(connection.list_dir("Work:Games/Sub")), "succeeded");
    EXPECT_NE(peer.log().find("20 Work:Games 11\n"), std::string::npos) << peer.log();
}

TEST(ApolloClient, Latin1NamesTravelAsOneBytePerCharacter) {
    ApolloPeer peer;
    auto connection = open_to(peer);
    // An é is two bytes in UTF-8 (C3 A9) but one in Latin-1 (E9), so this ten-character name is 12
    // bytes here and 10 in name_bytes.
    ASSERT_TRUE(connection.make_dir("Work:Spiele-\xC3\xA9t\xC3\xA9")); // "Spiele-été"
    auto listed = connection.list_dir("Work:");
    ASSERT_TRUE(listed);
    // The volume Work starts out empty, so the new drawer has to be its sole entry.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "Spiele-\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(listed->front().name_bytes, "Spiele-\xE9t\xE9");
}

TEST(ApolloClient, MakeDrawerRefusals) {
    ApolloPeer peer;
    // Games is a file here and Dir a drawer, created as the parent of x; the two refusals must
    // tell them apart.
    peer.write("Work/Games", "file");
    peer.write("Work/Dir/x", "");
    auto connection = open_to(peer);
    EXPECT_EQ(failure(connection.make_dir("Work:Games")), "the Apollo refused Work:Games: it already exists as a file");
    EXPECT_EQ(failure(connection.make_dir("Work:Dir")),
              "the Apollo refused Work:Dir: it already exists as a directory");
    EXPECT_EQ(failure(connection.make_dir("Nope:Dir")), "the Apollo refused Nope:Dir while creating a drawer");
    // The writer accepts whatever it is given, so the error can come only from the download
    // request being refused.
    EXPECT_EQ(failure(connection.get_file_to("Work:Missing",
                                             [](std::string_view) -> std::expected<void, std::string> { return {}; })),
              "the Apollo refused Work:Missing while asking to download");
}

TEST(ApolloClient, UploadsInConfirmedChunksAndDownloadsThemBack) {
    ApolloPeer peer;
    auto connection = open_to(peer);
    // One byte more than a chunk of 32768, so the upload needs a second chunk holding a single
    // byte. The upload of exactly 32768 bytes below must end after one chunk, with no empty one
    // following.
    std::string bytes(32769, '\0');
    // Multiplying by 7 runs through all 256 byte values before repeating, so zeros and bytes above
    // 0x7F are carried too.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    EXPECT_EQ(connection.put_file("Work:big", bytes), 32769u);
    EXPECT_EQ(connection.put_file("Work:exact", std::string_view(bytes).substr(0, 32768)), 32768u);
    EXPECT_EQ(testing::slurp(peer.root() / "Work" / "big"), bytes);
    const auto log = peer.log();
    EXPECT_NE(log.find("23 Work:big\n16 32769 2 Work:big\n17 0 32768\n17 1 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("16 32768 1 Work:exact\n17 0 32768\n"), std::string::npos) << log;

    std::string back;
    auto got = connection.get_file_to("Work:big", [&](std::string_view chunk) -> std::expected<void, std::string> {
        back += chunk;
        return {};
    });
    EXPECT_EQ(got, 32769u);
    EXPECT_EQ(back, bytes);

    EXPECT_EQ(failure(connection.put_file("Work:empty", "")), "refusing to send an empty file to Work:empty");
    // 1 << 32 is 4294967296, one more than the largest 32-bit number, 4294967295. The size is
    // refused from the announced count alone, without that much data existing.
    auto sizeless = connection.put_file_from("Work:huge", std::uint64_t(1) << 32,
                                             [](std::span<char>) -> std::expected<void, std::string> { return {}; });
    EXPECT_EQ(failure(sizeless),
              "the protocol announces a size in 32 bits, so it cannot carry 4294967296 bytes to Work:huge");
    // Compares the whole log with the copy taken before the download: the download request is the
    // one line added, so neither the empty nor the oversized upload was recorded by the server.
    EXPECT_EQ(peer.log(), log + "22 Work:big\n");
}

TEST(ApolloClient, DeletesWithReports) {
    ApolloPeer peer;
    peer.write("Work/a", "x");
    auto connection = open_to(peer);
    EXPECT_EQ(failure(connection.delete_file("Work:a")), "succeeded");
    // The first call removed the file, so the same request now has to fail with the reason the
    // server reports.
    EXPECT_EQ(failure(connection.delete_file("Work:a")),
              "the Apollo could not delete 'Work:a': the path was not found");
    EXPECT_EQ(failure(connection.delete_dir("Work:d")), "succeeded");
    // The log keeps both requests for Work:a, the failed one included, in the order they were
    // made.
    EXPECT_NE(peer.log().find("24 -3 Work:a\n24 -3 Work:a\n24 2 Work:d\n"), std::string::npos) << peer.log();

    ApolloPeer flaky("flaky-delete");
    auto again = open_to(flaky);
    EXPECT_EQ(failure(again.delete_dir("Work:d")), "succeeded");

    ApolloPeer busy("busy-delete");
    auto third = open_to(busy);
    // The error names Work:d/a, the entry that could not be deleted, and not the drawer the caller
    // asked for.
    EXPECT_EQ(failure(third.delete_dir("Work:d")), "the Apollo could not delete 'Work:d/a': the file is in use");
}

TEST(ApolloClient, DownloadsTakeNoMoreThanAnnounced) {
    ApolloPeer long_peer("long-download");
    long_peer.write("Work/f", "x");
    auto connection = open_to(long_peer);
    std::string got;
    const ByteWriter writer = [&](std::string_view chunk) -> std::expected<void, std::string> {
        got += chunk;
        return {};
    };
    // The file holds one byte, so the 100 comes from the peer's mode and not from the disk.
    EXPECT_EQ(connection.get_file_to("Work:f", writer), 100u);
    // The writer must have received exactly the count returned; bytes beyond the announced size
    // must not reach it.
    EXPECT_EQ(got.size(), 100u);

    ApolloPeer short_peer("short-download");
    short_peer.write("Work/f", "x");
    auto second = open_to(short_peer);
    // A transfer that ends early is an error, not a success with a smaller count.
    EXPECT_EQ(failure(second.get_file_to("Work:f", writer)),
              "the Apollo confirmed only 80 of 100 bytes written — is the volume full?");
}

TEST(ApolloClient, BrokenServers) {
    // The mode chooses the peer's misbehaviour and, in the loop below, also the call that brings
    // it out.
    struct Case {
        const char* mode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"bad-magic", "the server broke protocol: expected the magic token, got message type 0x48545450"},
        {"bad-length", "the server broke protocol: expected a sane message length, got message type 0x0B"},
        {"short-volume", "the server broke protocol: expected VOLUME_LIST, got message type 0x1A"},
        {"short-store", "the Apollo confirmed only 4 of 5 bytes written — is the volume full?"},
        {"silent-chunk", "the Apollo stopped answering while waiting for a chunk confirmation — if the machine is "
                         "on, check its screen: a system requester blocks the server until it is answered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ApolloPeer peer(c.mode);
        const std::string mode = c.mode;
        // Opening succeeds in these modes and the fault shows at the next call. Only silent-chunk
        // has to run into a time limit, so it alone gets the short ones.
        auto connection = open_to(peer, mode == "silent-chunk" ? short_wait : quick);
        std::string message;
        if (mode == "bad-magic")
            message = failure(connection.version());
        else if (mode == "bad-length" || mode == "short-volume")
            message = failure(connection.volumes());
        else
            message = failure(connection.put_file("Work:f", "12345"));
        EXPECT_EQ(message, c.message);
    }
}

TEST(ApolloClient, OpeningFailures) {
    ApolloPeer short_port("short-port");
    // In these modes the opening itself fails, so the test calls Connection::open directly instead
    // of open_to, which expects success.
    EXPECT_EQ(failure(Connection::open(short_port.host(), quick)),
              "the server broke protocol: expected NEW_CLIENT_PORT, got message type 0x01");
    ApolloPeer silent("silent-port");
    EXPECT_EQ(failure(Connection::open(silent.host(), short_wait)),
              "the Apollo stopped answering while waiting for the reconnect port — if the machine is on, check its "
              "screen: a system requester blocks the server until it is answered");
    // The server's own port, held without listening: the host alone reaches for it.
    const test_support::RefusedPort server(server_port);
    // If the port cannot be held, something else may answer on it and the refusal cannot be
    // tested. The two checks above have already run by then.
    if (!server.held())
        GTEST_SKIP() << server.why_not_held();
    auto refused = Connection::open("127.0.0.1", quick);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ECONNREFUSED);
    EXPECT_TRUE(refused.error().message().starts_with("cannot reach 127.0.0.1:30302: ")) << refused.error().message();
}

TEST(ApolloClient, ListingOfTheLargestSizeIsRead) {
    ApolloPeer peer("big-listing");
    auto connection = open_to(peer);
    auto listed = connection.list_dir("Work:");
    ASSERT_TRUE(listed) << listed.error().message();
    // The count and the last name together show that the listing was read through to its end.
    EXPECT_GT(listed->size(), 9000u);
    EXPECT_EQ(listed->back().name, "pad");
}

TEST(ApolloPaths, EncodingRules) {
    const auto message = [](std::string_view path) { return failure(encode_remote_path(path)); };
    // The encoded path ends in a zero byte. The explicit length of 7 is needed because a string
    // built from the bare literal would stop before that zero.
    EXPECT_EQ(encode_remote_path("Games:"), std::string("Games:\0", 7));
    EXPECT_EQ(message("Work:a"), "succeeded");
    EXPECT_EQ(message("Work:x/y"), "succeeded");
    EXPECT_EQ(message(":Games"), "the destination must name a volume, like Personal:Sources — got \":Games\"");
    EXPECT_EQ(message("Games"), "the destination must name a volume, like Personal:Sources — got \"Games\"");
    // The tab is refused, and the message shows it as the two characters \t, so the error text
    // itself carries no control character.
    EXPECT_EQ(message("Work:a\tb"), "the destination contains a control character: \"Work:a\\tb\"");
    EXPECT_EQ(
        message("Work:\xE2\x82\xAC"),
        "the destination contains '\xE2\x82\xAC', which Amiga text encoding cannot represent: \"Work:\xE2\x82\xAC\"");
    // The limit counts encoded bytes: 2 for "W:" plus 253 for the é characters is exactly 255,
    // although the UTF-8 text is 508 bytes long. One more x makes 256 and is refused.
    std::string longest = "W:";
    for (int i = 0; i < 253; ++i)
        longest += "\xC3\xA9"; // é, one byte on the wire
    EXPECT_EQ(message(longest), "succeeded");
    EXPECT_TRUE(message(longest + "x").starts_with("the destination is longer than the protocol's 255 bytes: "));
    EXPECT_EQ(volume_of("Work:Projects/demo"), "Work");
    // An empty name before the colon counts as no volume, just like a missing colon.
    EXPECT_EQ(volume_of(":x"), std::nullopt);
    EXPECT_EQ(volume_of("Work"), std::nullopt);
}

} // namespace
} // namespace transfer::apollo
