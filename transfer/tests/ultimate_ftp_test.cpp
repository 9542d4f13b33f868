// The C64 Ultimate's FTP client against a scripted peer on 127.0.0.1 (logins, short, endless and trickling
// replies, broken passive replies) and its reading of MLSD lines, fuzzed with a fixed seed too. The number
// of fuzz rounds is small in CI; TAMLORE_FUZZ_ROUNDS asks for a longer run.

#include <transfer/ultimate/ftp.hpp>

#include "ftp_scripted_peer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace transfer::ultimate::ftp {
namespace {

using scripted::after_login;
using scripted::quick;
using scripted::ScriptedPeer;

// Text that does not begin with a number becomes 0 in atoi, and the fuzz loop then runs no rounds.
int fuzz_rounds(int in_ci) {
    const char* asked = std::getenv("TAMLORE_FUZZ_ROUNDS");
    return asked ? std::atoi(asked) : in_ci;
}

TEST(FtpScripted, MultiLineGreetingAndPasswordLogin) {
    ScriptedPeer peer("220-Welcome\r\n220-second line\r\n220 ULTIMATE FTP: ready \r\n", after_login({}));
    {
        auto connected = Control::connect("127.0.0.1", peer.port(), quick);
        ASSERT_TRUE(connected) << connected.error().message;
        // The greeting handed back is the text of the first line, without its code and dash; the
        // two lines after it must still be consumed, or they would be read as the answer to USER.
        EXPECT_EQ(connected->second, "Welcome");
        // A control marked lost sends nothing more, not even QUIT, so the list below ends with
        // TYPE I. The inner scope drops the control before the peer's record is read.
        connected->first.mark_lost();
    }
    EXPECT_EQ(peer.received(), (std::vector<std::string>{"USER anonymous", "PASS visitorxy@", "TYPE I"}));
}

TEST(FtpScripted, PasswordProtectedDevicesAreNamed) {
    // USER is answered with 331, which asks for a password, and PASS with 530, which refuses the
    // anonymous one. Together they must give a message about the password and not a general login
    // failure.
    ScriptedPeer peer("220 ready\r\n", {"331 Password\r\n", "530 Nope\r\n"});
    auto connected = Control::connect("127.0.0.1", peer.port(), quick);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind, FtpError::Kind::PermissionDenied);
    EXPECT_EQ(connected.error().message,
              "'127.0.0.1' has an FTP password set; the file manager stores no passwords and cannot log in.");
}

TEST(FtpScripted, ShortRepliesLoseTheControlAndNothingMoreIsSent) {
    // The reply 2x has no three-digit code, so the client cannot tell where this reply ends and
    // the next begins.
    ScriptedPeer peer("220 ready\r\n", after_login({"2x\r\n"}));
    {
        auto connected = Control::connect("127.0.0.1", peer.port(), quick);
        ASSERT_TRUE(connected);
        Control& control = connected->first;
        auto reply = control.command("NOOP");
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, "Lost the connection to 127.0.0.1: unreadable reply '2x'");
        EXPECT_TRUE(control.lost());
        // This command fails within the client, and its message differs from the first one, which
        // named the unreadable reply.
        auto next = control.command("NOOP");
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error().message, "The connection to 127.0.0.1 was lost.");
    }
    EXPECT_EQ(peer.received().size(), 4u);
}

// The files of one transfer follow each other on one control: a control given back moments ago is leased
// again as it is, and one that has sat idle longer is checked with "NOOP" first, as is the connection the pool
// starts with, whose age it cannot know.
TEST(FtpScripted, ALeaseChecksAnIdleControlOnlyOnceItHasSatIdle) {
    struct Case {
        const char* name;
        // How long a control may sit in the pool and still be leased without a check.
        std::chrono::milliseconds trusted_idle;
        std::vector<std::string> after_login;
    };
    // Both cases lease twice. With one hour, only the connection the pool starts with is checked,
    // which gives one NOOP. With 0 ms the control given back counts as idle too long at once,
    // which gives two. QUIT follows in both.
    const Case cases[] = {
        {"given back moments ago", std::chrono::hours(1), {"NOOP", "QUIT"}},
        {"idle longer than trusted", std::chrono::milliseconds(0), {"NOOP", "NOOP", "QUIT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three answers cover the longer case: two for NOOP and one for QUIT.
        ScriptedPeer peer("220 ready\r\n", after_login({"200 ok\r\n", "200 ok\r\n", "200 ok\r\n"}));
        Timeouts timeouts = quick;
        timeouts.trusted_idle = c.trusted_idle;
        {
            auto connected = Control::connect("127.0.0.1", peer.port(), timeouts);
            ASSERT_TRUE(connected) << connected.error().message;
            auto pool = Pool::make("127.0.0.1", peer.port(), timeouts, std::move(connected->first));
            for (int file = 0; file < 2; ++file) {
                // The lease ends with each turn of the loop and gives its control back, so the
                // second turn finds it idle. The count of 1 below confirms that it returned to the
                // pool.
                auto lease = pool->lease();
                ASSERT_TRUE(lease) << lease.error().message;
            }
            EXPECT_EQ(pool->idle_count(), 1u);
        } // the pool closes its idle control with "QUIT"
        // Read only after the scope above has closed the pool, so that QUIT is part of the record.
        const auto received = peer.received();
        // The first three commands are the login, USER, PASS and TYPE I. The assertion keeps
        // begin() + 3 inside the vector if the login was cut short.
        ASSERT_GE(received.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(received.begin() + 3, received.end()), c.after_login);
    }
}

TEST(FtpScripted, EndlessRepliesAreCut) {
    // A reply opened with 250- ends only at a line that starts with 250 and a blank. None ever
    // comes, so the client's own limit on lines has to end the reading; the loop goes ten lines
    // past it.
    std::string endless = "250-start\r\n";
    for (std::size_t i = 0; i < max_reply_lines + 10; ++i) {
        endless += " type=file; x\r\n";
    }
    ScriptedPeer peer("220 ready\r\n", after_login({endless, std::string(max_line_bytes + 100, 'x')}));
    auto connected = Control::connect("127.0.0.1", peer.port(), quick);
    ASSERT_TRUE(connected);
    auto reply = connected->first.command("MLST /x");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, FtpError::Kind::Unavailable);
    // Lines of the cut reply may still be on their way, and a later command would take them for
    // its own answer, so the control cannot be used again.
    EXPECT_TRUE(connected->first.lost());
}

TEST(FtpScripted, ATricklingReplyMustCompleteWithinOneLimit) {
    // 900 lines at 50 ms take 45 s, far beyond the 2 s a whole reply may take, though each line is quick.
    ScriptedPeer peer("220 ready\r\n", after_login({"<trickle>900"}));
    auto connected = Control::connect("127.0.0.1", peer.port(), quick);
    ASSERT_TRUE(connected);
    // Every line arrives in good time, so a limit that started afresh with each line would never
    // run out. One clock has to cover the whole reply.
    auto reply = connected->first.command("MLST /x");
    ASSERT_FALSE(reply) << "a reply trickling for 45 seconds was accepted";
    EXPECT_EQ(reply.error().kind, FtpError::Kind::Unavailable);
    EXPECT_TRUE(connected->first.lost());
}

TEST(FtpScripted, PassiveRepliesMustHoldSixNumbers) {
    // The six numbers are four for the host and two for the port, which is the fifth times 256
    // plus the sixth. With five numbers the port is incomplete, and the code 227 alone must not be
    // enough.
    ScriptedPeer five("220 ready\r\n", after_login({"227 Entering Passive Mode (127,0,0,1,4)\r\n"}));
    auto a = Control::connect("127.0.0.1", five.port(), quick);
    ASSERT_TRUE(a);
    auto data = a->first.open_data();
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message,
              "Lost the connection to 127.0.0.1: unreadable passive reply '227 Entering Passive Mode (127,0,0,1,4)'");

    // Here the count is right, but 256 does not fit in a byte: 256 * 256 + 1 gives 65537, beyond
    // the highest port, 65535.
    ScriptedPeer big("220 ready\r\n", after_login({"227 Entering Passive Mode (127,0,0,1,256,1)\r\n"}));
    auto b = Control::connect("127.0.0.1", big.port(), quick);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->first.open_data());
}

// MLST answers as the Ultimate and other servers give them: absent as 501 or 550, facts on the line after the
// opening one (indented or not), a refusal worded with the name, and the pattern a folder is asked with.
TEST(FtpScripted, MlstAnswersAreReadAsFactsAbsenceOrRefusal) {
    // The peer hands out these replies in order, whatever is asked, so they must stay in step with
    // the calls below: one for the game, two absences, a bare 250, a refusal and three for the
    // hidden names.
    ScriptedPeer peer("220 ready\r\n",
                      after_login({"250-Listing\r\n type=file;size=5;modify=20240101000000; /a/GAME.PRG\r\n250 End\r\n",
                                   "501 No such file\r\n", "550 Not found\r\n", "250-Listing\r\n250 End\r\n",
                                   "500 Busy\r\n", "250-Listing\r\ntype=file; /d/.hidden\r\n250 End\r\n",
                                   "250-Listing\r\n250 End\r\n", "550 Nothing\r\n"}));
    {
        auto connected = Control::connect("127.0.0.1", peer.port(), quick);
        ASSERT_TRUE(connected) << connected.error().message;
        Control& control = connected->first;
        auto game = mlst(control, "/a/GAME.PRG");
        // The result has two layers: the outer one tells whether the question was answered at all,
        // the inner one whether the entry exists.
        ASSERT_TRUE(game && *game);
        EXPECT_EQ((*game)->kind, Listed::Kind::File);
        EXPECT_EQ((*game)->size, 5u);
        EXPECT_EQ((*game)->modified, fat_clock::timestamp(2024, 1, 1, 0, 0, 0));
        for (const char* missing : {"/b", "/c"}) {
            auto absent = mlst(control, missing);
            ASSERT_TRUE(absent) << missing;
            EXPECT_FALSE(*absent) << missing;
        }
        // A 250 reply without a line of facts counts as absent, although its code reports success.
        auto bare = mlst(control, "/e");
        ASSERT_TRUE(bare);
        EXPECT_FALSE(*bare);
        // 500 is not one of the codes for absence. It must surface as an error, or a busy server
        // would look like one that lacks the file. The message names only the last part of the
        // path.
        auto busy = mlst(control, "/f/x.prg");
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error().kind, FtpError::Kind::Refused);
        EXPECT_EQ(busy.error().message, "127.0.0.1 refused to inspect 'x.prg': 500 Busy");
        // Turns an error into text, so that an unexpected failure shows its message in the
        // comparison and cannot pass for a folder without hidden names.
        const auto hidden_in = [&](std::string_view folder) {
            auto got = first_hidden_name(control, folder);
            return got ? *got : std::optional<std::string>("failed: " + got.error().message);
        };
        EXPECT_EQ(hidden_in("/d"), std::optional<std::string>("/d/.hidden"));
        // A bare 250 gives an empty name and 550 gives no name at all. mlst above treats both as
        // absent, but here they stay apart.
        EXPECT_EQ(hidden_in("/"), std::optional<std::string>(""));
        EXPECT_EQ(hidden_in("/g"), std::optional<std::string>());
        control.mark_lost();
    }
    const std::vector<std::string> asked{"USER anonymous", "PASS visitorxy@", "TYPE I",   "MLST /a/GAME.PRG",
                                         "MLST /b",        "MLST /c",         "MLST /e",  "MLST /f/x.prg",
                                         "MLST /d/*",      "MLST /*",         "MLST /g/*"};
    EXPECT_EQ(peer.received(), asked);
}

TEST(MlsdLines, FactsAndNames) {
    auto file = parse_mlsd_line("type=file;size=1234;modify=20240229123456; GAME.PRG");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->first, "GAME.PRG");
    EXPECT_EQ(file->second.kind, Listed::Kind::File);
    EXPECT_EQ(file->second.size, 1234u);
    EXPECT_EQ(file->second.modified, fat_clock::timestamp(2024, 2, 29, 12, 34, 56));
    auto folder = parse_mlsd_line("type=dir; My Folder");
    // The name starts after the first blank and runs to the end of the line, so a blank inside it
    // is kept.
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->first, "My Folder");
    EXPECT_EQ(folder->second.kind, Listed::Kind::Directory);
    EXPECT_EQ(parse_mlsd_line("type=OS.unix=slink; l")->second.kind, Listed::Kind::Other);
    // Fact names are matched with their case, so Type is not read as type and the entry is left
    // without a known kind.
    EXPECT_EQ(parse_mlsd_line("Type=dir; d")->second.kind, Listed::Kind::Other);
    // An unreadable size becomes 0 and does not cost the entry its place.
    EXPECT_EQ(parse_mlsd_line("size=abc; x")->second.size, 0u);
    EXPECT_TRUE(parse_mlsd_line("type=cdir; elsewhere")->second.self_or_parent);
    // A line needs a blank to separate facts from name, and the name after it must not be empty.
    EXPECT_FALSE(parse_mlsd_line("noblank"));
    EXPECT_FALSE(parse_mlsd_line("type=file; "));
    // The day is not checked against the length of its month, so February 31 passes. Month 13,
    // hour 24, 13 digits, a fraction at the end and the year 1960 do not; FAT dates begin with
    // 1980.
    EXPECT_TRUE(fat_clock::from_digits("20230231000000"));
    EXPECT_FALSE(fat_clock::from_digits("20231301000000"));
    EXPECT_FALSE(fat_clock::from_digits("20230101240000"));
    EXPECT_FALSE(fat_clock::from_digits("2023010100000"));
    EXPECT_FALSE(fat_clock::from_digits("20230101000000.5"));
    EXPECT_FALSE(fat_clock::from_digits("19600101000000"));
}

TEST(HostileInputFuzz, MlsdLines) {
    static const std::vector<std::string> pieces = {"type=file;",
                                                    "type=dir;",
                                                    "type=cdir;",
                                                    "size=12;",
                                                    "size=99999999999999999999;",
                                                    "modify=20240101000000;",
                                                    "modify=2024;",
                                                    "Type=dir;",
                                                    ";",
                                                    "=",
                                                    " ",
                                                    "..",
                                                    "/",
                                                    "a"};
    std::mt19937 random(56);
    for (int round = 0; round < fuzz_rounds(20000); ++round) {
        std::string line;
        // Between 0 and 7 parts, so the empty line is tried as well.
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            // One part in five is a single random byte, zero included. The others are facts or
            // fragments of them, so that many lines get past the first checks of the parser.
            line += random() % 5 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                      : pieces[random() % pieces.size()];
        }
        if (auto parsed = parse_mlsd_line(line)) {
            // The name is cut from the line and can never be longer than it. Beyond that, the test
            // asks only that the parser returns.
            EXPECT_LE(parsed->first.size(), line.size());
        }
    }
}

} // namespace
} // namespace transfer::ultimate::ftp
