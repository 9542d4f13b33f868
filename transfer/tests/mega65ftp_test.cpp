#include "stand_in.hpp"

#include "transfer/mega65ftp/card.hpp"

#include <test_support/peak_memory.hpp>

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

namespace transfer::mega65ftp {
namespace {

using namespace std::chrono_literals;
using testing::Scratch;
using testing::slurp;
using testing::StandIn;
using testing::write_stand_in;

// Folds success and error into one string, so a table row can expect either through the same
// comparison, and an unexpected error shows its message.
template <typename T> std::string failure(const Result<T>& result) {
    return result ? std::string("succeeded") : result.error().message();
}

TEST(Mega65Card, CommandLinesPerTarget) {
    Scratch scratch;
    // The count line marks the end of a listing, and list fails without it. With no rows before
    // it, the output reads as an empty directory.
    const auto tool = write_stand_in(scratch.path(), {.out = "0 Dir(s), 0 File(s)\n"});
    ASSERT_TRUE(Card(Serial{"/dev/ttyUSB0"}, tool, 10s).list("/"));
    // Each argument has its own line, so the text pins the order as well as where one argument
    // ends: cd "/" with its quotes is a single argument after -c. dirent_raw must come before dir,
    // because the parser needs the type lines it brings.
    EXPECT_EQ(slurp(scratch / "argv"), "-d\n/dev/ttyUSB0\n-n\n-c\ncd \"/\"\n-c\ndirent_raw 1\n-c\ndir\n-c\nexit\n");
    ASSERT_TRUE(Card(Ethernet{}, tool, 10s).make_directory("/GAMES", "NEW"));
    EXPECT_EQ(slurp(scratch / "argv"), "-e\n-c\ncd \"/GAMES\"\n-c\nmkdir \"NEW\"\n-c\nexit\n");
    // Among the calls of this test only the delete is expected to pass -y, and it stands before
    // the first command.
    ASSERT_TRUE(Card(Ethernet{"192.168.1.2"}, tool, 10s).delete_entry("/", "OLD", true));
    EXPECT_EQ(slurp(scratch / "argv"), "-e\n-i\n192.168.1.2\n-y\n-c\ncd \"/\"\n-c\ndel \"OLD\"\n-c\nexit\n");
    ASSERT_TRUE(Card(Ethernet{}, tool, 10s).rename("/", "A", "B"));
    EXPECT_EQ(slurp(scratch / "argv"), "-e\n-c\ncd \"/\"\n-c\nrename \"A\" \"B\"\n-c\nexit\n");
    // One byte per character on the card.
    ASSERT_TRUE(Card(Ethernet{}, tool, 10s).make_directory("/", "caf\xC3\xA9"));
    EXPECT_EQ(slurp(scratch / "argv"), "-e\n-c\ncd \"/\"\n-c\nmkdir \"caf\xE9\"\n-c\nexit\n");
}

TEST(Mega65Card, RefusalsComeBeforeTheToolRuns) {
    Scratch scratch;
    const auto tool = write_stand_in(scratch.path(), {});
    const Card card(Ethernet{}, tool, 10s);
    // One byte over the limit of 255. The last check of this test sends exactly 255 and succeeds,
    // which pins the boundary from both sides. The refusal quotes only the first 40 characters.
    const std::string long_name(256, 'N');
    struct Case {
        std::string message;
        std::string expected;
    };
    // The calls run while this table is being built, and the loop below only compares what they
    // returned. In the last row, get "A" " takes 9 characters, the path 991 and the closing quote
    // 1, so the command has 1001 characters against a cap of 1000. Its message quotes the first 60
    // characters of the command: 10 up to the slash and 50 of the p's.
    const std::vector<Case> cases = {
        {failure(card.make_directory("/", "")), "cannot send : an empty name is not a name"},
        {failure(card.make_directory("/", "a\"b")),
         "cannot send a\"b: mega65_ftp cannot carry a double quote in a name"},
        {failure(card.make_directory("/", "*.PRG")),
         "cannot send *.PRG: mega65_ftp reads * as a wildcard and would act on more than this entry"},
        {failure(card.make_directory("/", "a\nb")),
         "cannot send a\\nb: a control character cannot survive the command line"},
        {failure(card.make_directory("/", "\xE2\x82\xAC")),
         "cannot send \xE2\x82\xAC: the MEGA65 tool stores one byte per character, so this name cannot be written to "
         "the card as typed"},
        {failure(card.make_directory("/", long_name)),
         "cannot send " + std::string(40, 'N') + ": mega65_ftp refuses names over 255 bytes"},
        {failure(card.get("/", "A", "rel/x")),
         "cannot send rel/x: a local path must be absolute — mega65_ftp resolves it against its own cwd"},
        {failure(card.get("/", "A", "/tmp/a\"b")),
         "cannot send /tmp/a\"b: mega65_ftp cannot carry a double quote in a path"},
        {failure(card.get("/", "A", "/tmp/*")),
         "cannot send /tmp/*: mega65_ftp reads * as a wildcard and would act on more than this file"},
        {failure(card.get("/", "A", "/tmp/a\rb")),
         "cannot send /tmp/a\\rb: a control character cannot survive the command line"},
        {failure(card.list("GAMES")), "cannot send GAMES: a card directory must be an absolute path"},
        {failure(card.list("")), "cannot send : a card directory must be an absolute path"},
        {failure(card.list("/a/../b")),
         "cannot send /a/../b: a card directory must already be resolved — no . or .. segments"},
        {failure(card.put("/", "/nonexistent/file", "F")), "asset not found: /nonexistent/file"},
        {failure(card.get("/", "A", "/" + std::string(990, 'p'))),
         "cannot send get \"A\" \"/" + std::string(50, 'p') +
             ": the path pushes the command over mega65_ftp's 1000-character cap"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, c.expected);
    EXPECT_FALSE(std::filesystem::exists(scratch / "argv"));
    EXPECT_EQ(failure(card.make_directory("/", std::string(255, 'N'))), "succeeded");
}

TEST(Mega65Card, Verdicts) {
    struct Case {
        StandIn tool;
        std::string message;
    };
    // The exit code alone does not decide: several rows exit with 0 and still fail because of a
    // phrase in the output, on either stream. Without a known phrase, a failing exit code gives
    // the last two lines joined by a dash, or a fixed sentence when nothing was printed. The lone
    // byte E9 comes back as the UTF-8 pair C3 A9.
    const std::vector<Case> cases = {
        {{.out = "Are you sure? (y/n)\n", .code = 1},
         "mega65_ftp asked for confirmation and could not be answered, so nothing was deleted"},
        {{.out = "ERROR: Could not open directory GAMES!\n"}, "the SD card has no directory GAMES"},
        {{.err = "?  FILE NOT FOUND ERROR FOR \"X.PRG\"\n"}, "the SD card has no X.PRG"},
        {{.out = "File 'DEMO.PRG' does not exist.\n"}, "the SD card has no DEMO.PRG"},
        {{.out = "info\r\nthe file \"X.PRG\" already exists, sorry\n"}, "X.PRG already exists on the SD card"},
        {{.out = "ERROR: disk full\n"}, "ERROR: disk full"},
        {{.code = 1}, "mega65_ftp failed without a message"},
        {{.err = "one\ntwo\nthree\n", .code = 2}, "two — three"},
        {{.err = "caf\xE9 failed\n", .code = 2}, "caf\xC3\xA9 failed"},
        {{.out = "done\n"}, "succeeded"},
    };
    Scratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each turn overwrites the same program, so the Card has to be built and used within one
        // turn.
        const Card card(Ethernet{}, write_stand_in(scratch.path(), c.tool), 10s);
        // DIR occurs in no expected message, so a name such as GAMES or X.PRG must have been taken
        // from the tool's output and not from the call.
        EXPECT_EQ(failure(card.delete_entry("/", "DIR", false)), c.message);
    }
}

TEST(Mega65Card, Downloads) {
    Scratch scratch;
    const auto local = (scratch / "copy.prg").string();
    const Card good(
        Ethernet{},
        write_stand_in(scratch.path(), {.out = "Downloaded 1024 bytes in 0.2 seconds\n", .get_bytes = 1024}), 10s);
    EXPECT_EQ(good.get("/", "GAME.PRG", local), 1024u);
    EXPECT_EQ(std::filesystem::file_size(local), 1024u);
    // An existing file is never written over.
    EXPECT_TRUE(failure(good.get("/", "GAME.PRG", local)).starts_with("cannot put the copy of GAME.PRG at " + local));
    // get refuses a path that already holds a file, so without this the next cases would fail for
    // that reason and not for the one they test.
    std::filesystem::remove(local);

    // The tool reports 1024 bytes and exits with 0 but writes 1000, so only a comparison with the
    // file on disk can reveal the short copy.
    const Card short_copy(
        Ethernet{}, write_stand_in(scratch.path(), {.out = "Downloaded 1024 bytes in 1 s\n", .get_bytes = 1000}), 10s);
    EXPECT_EQ(failure(short_copy.get("/", "GAME.PRG", local)),
              "GAME.PRG stopped after 1000 of 1024 bytes — the copy is incomplete");
    const Card silent(Ethernet{}, write_stand_in(scratch.path(), {.out = "ok\n", .get_bytes = 5}), 10s);
    EXPECT_EQ(failure(silent.get("/", "GAME.PRG", local)),
              "mega65_ftp copied GAME.PRG without reporting a size, so the copy cannot be trusted");
    // Neither failed copy may appear under the requested path, where it could pass for a complete
    // file.
    EXPECT_FALSE(std::filesystem::exists(local));
    // Only the tool's own files remain in the folder: no temporary copies.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        EXPECT_TRUE(entry.path().filename() == "mega65_ftp" || entry.path().filename() == "argv") << entry.path();
    // The result is 7: a plus sign before the number is accepted, and the later line with 9 does
    // not replace it.
    EXPECT_EQ(downloaded_bytes("Downloaded +7 bytes in 1s\nDownloaded 9 bytes\n", "N"), 7u);
}

TEST(Mega65Card, Listings) {
    // An entry is a row followed by its type line. The closing line claims 3 directories and 2
    // files while the rows hold 2 and 3, and the listing still succeeds: that line marks the end
    // and its counts are not compared.
    const std::string rows = "Directory of /\n"
                             "<DIR> | 2024-01-02 03:04:05 | GAMES | Games folder\n"
                             "type: $02, cluster 5\n"
                             "<DIR> | 2024-01-02 03:04:05 | . | \n"
                             "type: $02\n"
                             "1234 | 2024-13-01 12:00:00 | DEMO.PRG | a | b\n"
                             "type: $01\n"
                             "9 | -5-01-01 00:00:00 | ODD.BIN\n"
                             "type: $03\n"
                             "5 | 1999-12-31 23:59:59 | CAF\xC3\x89.TXT | \n"
                             "type: $+1\n"
                             "  3 Dir(s), 2 File(s)\n";
    auto listed = listing(rows);
    ASSERT_TRUE(listed) << listed.error().message();
    // Three of the five rows remain: the entry named . and the one of type $03 are dropped. Month
    // 13 costs DEMO.PRG its date but not its place in the list. Its long name keeps a | b because
    // only the first three separators split a row. An empty long name falls back to the name on
    // the card.
    EXPECT_EQ(*listed, (std::vector<Entry>{
                           {"Games folder", "GAMES", 0, Modified{2024, 1, 2, 3, 4, 5}, true},
                           {"a | b", "DEMO.PRG", 1234, std::nullopt, false},
                           {"CAF\xC3\x89.TXT", "CAF\xC3\x89.TXT", 5, Modified{1999, 12, 31, 23, 59, 59}, false},
                       }));
    // The hex value must be readable to its end, so $1G is not taken for type 1. It fails the
    // whole listing, unlike $03 above, which only drops its own row.
    EXPECT_EQ(failure(listing("1 | x | A\ntype: $1G\n1 Dir(s), 1 File(s)\n")),
              "mega65_ftp reported a directory entry type this build does not understand: type: $1G");
    // The second row arrives while the first still waits for its type; in the next check the count
    // line arrives instead. Neither may leave a guessed entry behind.
    EXPECT_EQ(failure(listing("1 | x | A\n2 | x | B\n")),
              "mega65_ftp listed a directory entry without its type — this build does not support dirent_raw");
    EXPECT_EQ(failure(listing("1 | x | A\n1 Dir(s), 1 File(s)\n")),
              "mega65_ftp listed A without its type — this build does not support dirent_raw");
    // The entry is complete, but without the count line the listing may have been cut short, so it
    // is an error and not a partial result.
    EXPECT_EQ(failure(listing("1 | x | A\ntype: $01\n")), "mega65_ftp stopped before the end of the directory listing");

    Scratch scratch;
    // The calls above hand UTF-8 straight to the parser. Through a Card the tool's single byte E9
    // must first become C3 A9, the reverse of what make_directory does when sending.
    const Card card(Serial{"/dev/ttyUSB0"},
                    write_stand_in(scratch.path(), {.out = "1 | x | A\xE9\ntype: $01\n1 Dir(s), 1 File(s)\n"}), 10s);
    auto read = card.list("/");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->front().name, "A\xC3\xA9");
}

TEST(Mega65Card, PutAssets) {
    Scratch scratch;
    const auto tool = write_stand_in(scratch.path(), {});
    const auto a = (scratch / "a.bin").string();
    const auto b = (scratch / "b.bin").string();
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // put_assets looks for them.
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    EXPECT_EQ(failure(put_assets(tool, std::nullopt, {}, 10s)), "no assets to send");
    EXPECT_EQ(failure(put_assets(tool, std::nullopt, {{a, "SUB/A"}}, 10s)),
              "cannot send SUB/A: SD names are plain file names — subdirectories are not supported");
    // The first asset exists and only the second is missing. The check of argv below shows that
    // the whole list is examined before the tool starts, so nothing is sent in part.
    EXPECT_EQ(failure(put_assets(tool, std::nullopt, {{a, "A"}, {(scratch / "gone").string(), "G"}}, 10s)),
              "asset not found: " + (scratch / "gone").string());
    EXPECT_FALSE(std::filesystem::exists(scratch / "argv"));
    EXPECT_EQ(put_assets(tool, "10.0.0.2", {{a, "A.BIN"}}, 10s), "A.BIN is on the SD card");
    EXPECT_EQ(put_assets(tool, std::nullopt, {{a, "A.BIN"}, {b, "B.BIN"}}, 10s), "2 assets are on the SD card");
    EXPECT_EQ(slurp(scratch / "argv"),
              "-e\n-c\ncd \"/\"\n-c\nput \"" + a + "\" \"A.BIN\"\n-c\nput \"" + b + "\" \"B.BIN\"\n-c\nexit\n");
}

TEST(Mega65Card, LimitsAndStartFailures) {
    Scratch scratch;
    // Each call ends before the stand-in or its child would wake from its sleep and leave a mark: nothing waits
    // for them.
    const auto woke = scratch.path() / "woke";
    const auto child_woke = scratch.path() / "child-woke";
    const Card hanging(Ethernet{}, write_stand_in(scratch.path(), {.out = "working\n", .sleep = 60}), 1s);
    EXPECT_EQ(failure(hanging.list("/")), "mega65_ftp gave no verdict within 1s and was stopped");
    EXPECT_FALSE(std::filesystem::exists(woke)) << "waited for the tool to end on its own";
    // A child that keeps the streams open goes with the tool's process group, so the readers finish.
    const Card leaving(Ethernet{}, write_stand_in(scratch.path(), {.sleep = 60, .leave_child = true}), 1s);
    EXPECT_EQ(failure(leaving.list("/")), "mega65_ftp gave no verdict within 1s and was stopped");
    EXPECT_FALSE(std::filesystem::exists(woke)) << "waited for the tool to end on its own";
    EXPECT_FALSE(std::filesystem::exists(child_woke)) << "waited for the tool's child to let go of its output";
    // The same after a normal exit: the tool's verdict counts, and the lingering child does not hold it.
    const Card exited(Ethernet{}, write_stand_in(scratch.path(), {.leave_child = true}), 30s);
    EXPECT_EQ(failure(exited.delete_entry("/", "X", false)), "succeeded");
    EXPECT_FALSE(std::filesystem::exists(child_woke)) << "waited for the tool's child to let go of its output";
    // A program that cannot be started is reported with the system's reason, apart from the
    // timeout message.
    const Card missing(Ethernet{}, "/nonexistent/mega65_ftp", 1s);
    EXPECT_EQ(failure(missing.list("/")), "cannot start /nonexistent/mega65_ftp: No such file or directory");
}

// A tool that prints without end (a directory chain looping on the card) is stopped once its output passes
// the limit, well before the operation's own time limit, and the studio's memory stays small meanwhile.
TEST(Mega65Card, AFloodingToolIsStoppedAtTheOutputLimit) {
    Scratch scratch;
    const Card card(Ethernet{}, write_stand_in(scratch.path(), {.flood = true}), 600s);
    // Resetting first and then taking a baseline keeps the memory used by earlier tests out of the
    // comparison below, which allows 64 MiB of growth for 8 MB of output.
    test_support::reset_peak_memory();
    const auto before = test_support::peak_memory();
    // Without the output limit the tool would run until the operation's own limit, ten minutes on.
    EXPECT_EQ(failure(card.list("/")), "mega65_ftp printed more than 8 MB and was stopped");
    EXPECT_LT(test_support::peak_memory() - before, std::uint64_t{64} << 20);
    const pid_t tool = std::stoi(slurp(scratch.path() / "pid"));
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH also means that it
    // was reaped, since a zombie would still be found. errno has to be read before another system
    // call can change it.
    EXPECT_EQ(::kill(tool, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace transfer::mega65ftp
