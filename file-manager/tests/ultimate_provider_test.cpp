/*
 * Runs an UltimateProvider against FTP servers on the loopback address and checks two things side
 * by side: the values and error texts it returns, and the files that end up in the server's folder
 * on disk. The fixture serves a temporary folder and connects once per test; its helpers build ids
 * and place files without going through the provider, which is how a second writer is imitated.
 * Two tests set up servers of their own, because they need other answers to the same commands. The
 * last test calls the name and path functions directly and needs no server. Where a test matters
 * for traffic and not just results, it reads the device's command log.
 */
#include <file_manager/sources/router.hpp>
#include <file_manager/ultimate/ultimate_provider.hpp>

#include "ftp_device.hpp"
#include "vsftpd_peer.hpp"
#include "test_support.hpp"

#include "reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <sstream>

namespace file_manager {
namespace {

using test_support::read_all;
using test_support::slurp;

namespace fs = std::filesystem;

// Members are destroyed in reverse order of declaration: the provider goes first, then the device
// it talks to, then the folder the device serves. Changing the declaration order would pull the
// server or its files away from under a live provider.
class UltimateProviderTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference
    // provider without checking it.
    void SetUp() override {
        ASSERT_NE(device.port(), 0);
        // The spaces around the address are deliberate: the first test expects an id and a root
        // name without them.
        auto connected = UltimateProvider::connect("  127.0.0.1 ", device.port(), std::nullopt);
        ASSERT_TRUE(connected) << connected.error().message;
        provider = *connected;
    }
    // Takes the provider part from the connected provider, since a location carrying another
    // provider's id is refused, as the router test shows.
    LocationId at(std::string path) const { return LocationId{provider->id(), std::move(path)}; }
    // The second argument is the entry's full path on the server, not a name inside the folder:
    // item("/Usb0", "/Usb0/other.prg").
    EntryId item(std::string folder, std::string path) const { return EntryId{at(std::move(folder)), std::move(path)}; }
    // Writes straight to the served folder, so the provider learns of the file only by asking the
    // server. The relative path must not begin with a slash, because joining an absolute path with
    // operator/ would discard device.root().
    void put(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((device.root() / relative).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before the next FTP command is sent.
        std::ofstream(device.root() / relative, std::ios::binary) << bytes;
    }

    disk::cbm::testing::TempFolder folder;
    test_support::FtpDevice device{folder.path()};
    std::shared_ptr<UltimateProvider> provider;
};

// The id holds the host alone, without the port passed to connect, while the label comes from what
// the server says on connecting.
TEST_F(UltimateProviderTest, ConnectsWithTheTrimmedHostAndTheGreetingAsLabel) {
    EXPECT_EQ(provider->id().text(), "ultimate:127.0.0.1");
    EXPECT_EQ(provider->label(), "ULTIMATE-II+");
    auto roots = provider->root_locations();
    ASSERT_TRUE(roots);
    EXPECT_EQ((*roots)[0].name, "127.0.0.1");
    EXPECT_EQ((*roots)[0].display_path, "127.0.0.1:/");
    EXPECT_EQ((*roots)[0].kind, LocationKind::RetroTarget);
    EXPECT_FALSE((*roots)[0].capabilities.supports(Capability::NewFile));
    // The result has two layers: the outer one tells whether the question could be answered, the
    // inner one whether there is a parent. For "/Usb0/games" both are set; for "/" the inner one
    // is empty, which is not an error.
    auto parent = provider->parent_location(at("/Usb0/games"));
    ASSERT_TRUE(parent && *parent);
    EXPECT_EQ((*parent)->id.opaque, "/Usb0");
    EXPECT_FALSE(*provider->parent_location(at("/")));
    // Three spaces trim to nothing, and the user gets a request for a host instead of a connection
    // error.
    auto blank = UltimateProvider::connect("   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "Enter the Ultimate's host name or address.");
}

// The names are chosen so that several plausible sort orders would give different lists.
TEST_F(UltimateProviderTest, ListingsEqualTheFolder) {
    put("Usb0/b.prg", std::string(1234, 'b'));
    put("Usb0/A.prg", "a");
    put("Usb0/a", "x");
    put("Usb0/.hidden", "h");
    fs::create_directories(device.root() / "Usb0" / "zdir");
    auto listing = provider->list(at("/Usb0"));
    ASSERT_TRUE(listing) << listing.error().message;
    std::vector<std::string> names;
    for (const auto& e : *listing) {
        names.push_back(e.name);
    }
    // The folder comes first although its name sorts last. The files follow in byte order: '.'
    // (46), 'A' (65), 'a' (97), 'b' (98). An order that ignored case would put "a" before "A.prg",
    // so this line also pins case sensitivity.
    EXPECT_EQ(names, (std::vector<std::string>{"zdir", ".hidden", "A.prg", "a", "b.prg"}));
    // The indexes below follow the order just checked: 0 is zdir, 1 is .hidden and 4 is b.prg, the
    // file of 1234 bytes. A folder reports no size at all, not zero.
    EXPECT_EQ((*listing)[0].kind, EntryKind::Directory);
    EXPECT_FALSE((*listing)[0].size);
    EXPECT_TRUE((*listing)[1].hidden);
    EXPECT_EQ((*listing)[4].size, 1234u);
    EXPECT_EQ((*listing)[4].id.opaque, "/Usb0/b.prg");
    EXPECT_TRUE((*listing)[4].modified);
    // A missing folder has to be an error and not an empty list, or a caller could not tell the
    // two apart.
    auto missing = provider->list(at("/nowhere"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ProviderErrorKind::NotFound);
    EXPECT_EQ(missing.error().message, "No such directory on 127.0.0.1: /nowhere");
}

TEST_F(UltimateProviderTest, UploadsPublishByRenameAndDownloadsAreEqual) {
    fs::create_directories(device.root() / "Usb0");
    // 3 << 20 is 3,145,728 bytes. Sent in pieces of 100,000 that makes 31 full writes and a last
    // one of 45,728, which substr shortens by itself.
    const auto pattern = disk::cbm::testing::pattern_bytes(3 << 20, 7);
    const std::string bytes(pattern.begin(), pattern.end());
    auto upload = provider->create_file_exclusive(at("/Usb0"), "game.prg");
    ASSERT_TRUE(upload) << upload.error().message;
    EXPECT_EQ(upload->id.opaque, "/Usb0/game.prg");
    for (std::size_t at_byte = 0; at_byte < bytes.size(); at_byte += 100000) {
        ASSERT_TRUE(upload->sink->write_all(std::string_view(bytes).substr(at_byte, 100000)));
    }
    EXPECT_FALSE(fs::exists(device.root() / "Usb0" / "game.prg")); // only the staging name exists yet
    ASSERT_TRUE(upload->sink->finish());
    EXPECT_EQ(slurp(device.root() / "Usb0" / "game.prg"), bytes);
    // finish works once; a second call reports an error and does not publish again.
    EXPECT_EQ(upload->sink->finish().error().message, "This upload was already finished.");
    // The sink is destroyed before the folder is searched, so the search also covers whatever its
    // destructor does. The id beside it stays usable for the download below.
    upload->sink.reset();
    // The prefix is the one staging_name gives its names; a match would mean that a temporary file
    // outlived its upload.
    for (const auto& item : fs::directory_iterator(device.root() / "Usb0")) {
        EXPECT_FALSE(item.path().filename().string().starts_with(".qvl-fm-")) << item.path();
    }

    auto reader = provider->open_read(upload->id);
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(read_all(**reader), bytes);
    reader->reset();

    // A name that exists is refused when the upload is created, before a byte is sent.
    auto again = provider->create_file_exclusive(at("/Usb0"), "game.prg");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(again.error().message, "'game.prg' already exists on 127.0.0.1.");

    // Someone else takes the final name while the upload streams: publishing refuses instead of replacing.
    auto racing = provider->create_file_exclusive(at("/Usb0"), "race.prg");
    ASSERT_TRUE(racing);
    ASSERT_TRUE(racing->sink->write_all("mine"));
    put("Usb0/race.prg", "theirs");
    // The name was free when the upload was created, so that first look cannot protect the file
    // put there since. finish has to look again, because on many servers an FTP rename replaces
    // its target without a word.
    auto published = racing->sink->finish();
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(slurp(device.root() / "Usb0" / "race.prg"), "theirs");

    auto halfway = provider->create_file_exclusive(at("/Usb0"), "half.prg");
    ASSERT_TRUE(halfway);
    ASSERT_TRUE(halfway->sink->write_all("part"));
    // The outer result says that abandoning worked; the value inside must be false or empty here.
    // The final name must not appear either, since the bytes were not published.
    auto left = halfway->sink->abandon();
    ASSERT_TRUE(left) << left.error().message;
    EXPECT_FALSE(*left);
    EXPECT_FALSE(fs::exists(device.root() / "Usb0" / "half.prg"));
}

// Uploads into a folder the provider made probe no name before sending: the folder holds only what the
// transfer put there. The final name is still looked at before publishing, and a name already used is probed.
TEST_F(UltimateProviderTest, UploadsIntoAFolderItMadeProbeOnlyBeforePublishing) {
    // Usb0 is made behind the provider's back and "new" through it, so only the second counts as a
    // folder the provider made.
    fs::create_directories(device.root() / "Usb0");
    ASSERT_TRUE(provider->create_directory(at("/Usb0"), "new"));
    // The device's log grows with each command, so its length now marks where this upload's
    // commands begin.
    const std::size_t seen = device.commands().size();
    auto upload = provider->create_file_exclusive(at("/Usb0/new"), "a.prg");
    ASSERT_TRUE(upload) << upload.error().message;
    ASSERT_TRUE(upload->sink->write_all("a"));
    ASSERT_TRUE(upload->sink->finish());
    EXPECT_EQ(slurp(device.root() / "Usb0" / "new" / "a.prg"), "a");
    std::vector<std::string> sent;
    std::istringstream lines(device.commands().substr(seen));
    for (std::string line; std::getline(lines, line);) {
        // Cuts a log line to its verb: "MLST /Usb0/new/a.prg" becomes "MLST". A line without a
        // space is kept whole, as find then returns npos.
        sent.push_back(line.substr(0, line.find(' ')));
    }
    // One MLST is the look before publishing; a second would mean that the name was also probed at
    // the start.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "MLST"), 1) << device.commands().substr(seen);
    // find returns the end when a verb is absent, so a log without STOR fails this comparison too.
    EXPECT_LT(std::find(sent.begin(), sent.end(), "STOR"), std::find(sent.begin(), sent.end(), "MLST"));

    // The folder still counts as the provider's own, but this name has been used there, so it is
    // probed and refused at once.
    auto again = provider->create_file_exclusive(at("/Usb0/new"), "a.prg");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ProviderErrorKind::Conflict);

    // Nothing probes b.prg at the start, which leaves the look before publishing as the one that
    // must find the other writer's file.
    auto racing = provider->create_file_exclusive(at("/Usb0/new"), "b.prg");
    ASSERT_TRUE(racing);
    ASSERT_TRUE(racing->sink->write_all("mine"));
    put("Usb0/new/b.prg", "theirs");
    auto published = racing->sink->finish();
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(slurp(device.root() / "Usb0" / "new" / "b.prg"), "theirs");
}

// A stock server answers MLST of a missing path with 550 where the Ultimate says 501: both mean absent, so
// uploads and renames work against it, and a name already taken is still refused.
TEST(UltimateOnAStockServer, UploadRenameAndDownloadBack) {
    disk::cbm::testing::TempFolder folder;
    test_support::FtpDevice device{folder.path(), test_support::FtpDialect::Stock};
    ASSERT_NE(device.port(), 0);
    fs::create_directories(device.root() / "Usb0");
    auto connected = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt);
    ASSERT_TRUE(connected) << connected.error().message;
    auto& provider = *connected;
    // The label is the greeting without its code and without the closing "ready."; the vsftpd test
    // shows that enclosing brackets go as well.
    EXPECT_EQ(provider->label(), "pyftpdlib 1.5.7"); // from "220 pyftpdlib 1.5.7 ready."
    const LocationId usb{provider->id(), "/Usb0"};
    const std::string bytes = std::string(5000, 'p') + "main.asm";
    auto upload = provider->create_file_exclusive(usb, "main.prg");
    ASSERT_TRUE(upload) << upload.error().message;
    ASSERT_TRUE(upload->sink->write_all(bytes));
    ASSERT_TRUE(upload->sink->finish());
    upload->sink.reset();
    EXPECT_EQ(slurp(device.root() / "Usb0" / "main.prg"), bytes);

    auto taken = provider->create_file_exclusive(usb, "main.prg");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "'main.prg' already exists on 127.0.0.1.");

    // The id from the upload is passed on to rename, and the id rename returns is opened next, so
    // each result must name the file where it now is.
    auto renamed = provider->rename(upload->id, "game.prg");
    ASSERT_TRUE(renamed) << renamed.error().message;
    auto reader = provider->open_read(renamed->id);
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(read_all(**reader), bytes);
    reader->reset();
    EXPECT_FALSE(fs::exists(device.root() / "Usb0" / "main.prg"));
    EXPECT_NE(device.commands().find("MLST /Usb0/game.prg"), std::string::npos);
}

// vsftpd, Debian's standard server, lists only by LIST and knows neither MLSD nor MLST (500 to both), so it
// cannot stand in for the Ultimate: the source connects, and listing, uploading and renaming are refused
// in one plain sentence each, with the server's own answer, and nothing is written there.
TEST(UltimateOnVsftpd, RefusesPlainlyWhatTheServerCannotList) {
    // A missing vsftpd fails the test instead of skipping it, so the gap cannot go unnoticed.
    ASSERT_TRUE(test_support::VsftpdPeer::installed()) << "vsftpd is missing: run scripts/setup.sh";
    disk::cbm::testing::TempFolder folder;
    test_support::VsftpdPeer server{folder.path()};
    ASSERT_NE(server.port(), 0);
    auto connected = UltimateProvider::connect("127.0.0.1", server.port(), std::nullopt);
    ASSERT_TRUE(connected) << connected.error().message;
    auto& provider = *connected;
    EXPECT_EQ(provider->label(), "vsFTPd 3.0.3"); // from "220 (vsFTPd 3.0.3)"
    // Without privileges vsftpd serves the whole file system, so the test works inside its own folder.
    const std::string served = (folder.path() / "root").string();
    const LocationId root{provider->id(), served};
    auto listed = provider->list(root);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, "127.0.0.1 refused to list 'root': 500 Unknown command.");
    // 501 and 550 to MLST mean that a name is absent, but 500 must not: taken that way, the upload
    // would go ahead without knowing whether the name is in use.
    auto upload = provider->create_file_exclusive(root, "main.prg");
    ASSERT_FALSE(upload);
    EXPECT_EQ(upload.error().message, "127.0.0.1 refused to inspect 'main.prg': 500 Unknown command.");
    // main.prg does not exist, yet the error names game.prg: the target is inspected before the
    // source is touched.
    auto renamed = provider->rename(EntryId{root, served + "/main.prg"}, "game.prg");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message, "127.0.0.1 refused to inspect 'game.prg': 500 Unknown command.");
    // Empty means that no staging file was left behind either.
    EXPECT_TRUE(fs::is_empty(folder.path() / "root"));
}

TEST_F(UltimateProviderTest, RenamesAndMovesNeverReplace) {
    put("Usb0/keep.prg", "precious");
    put("Usb0/other.prg", "other");
    fs::create_directories(device.root() / "Usb0" / "sub");
    // Both operations run against the same pair of files and must refuse with the same kind and
    // text. other.prg has to survive both rounds, since it is renamed below.
    for (bool move : {false, true}) {
        auto refused = move ? provider->move_within(item("/Usb0", "/Usb0/other.prg"), at("/Usb0"), "keep.prg")
                            : provider->rename(item("/Usb0", "/Usb0/other.prg"), "keep.prg");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::Conflict);
        EXPECT_EQ(refused.error().message, "'keep.prg' already exists on 127.0.0.1.");
    }
    EXPECT_EQ(slurp(device.root() / "Usb0" / "keep.prg"), "precious");
    auto renamed = provider->rename(item("/Usb0", "/Usb0/other.prg"), "new.prg");
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_EQ(renamed->id.opaque, "/Usb0/new.prg");
    // Moves by the id that rename returned; the content "other" then proves that the same file
    // went through both steps.
    auto moved = provider->move_within(renamed->id, at("/Usb0/sub"), "moved.prg");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(slurp(device.root() / "Usb0" / "sub" / "moved.prg"), "other");
    // x.prg is free, so the target check passes and the refusal comes from the server. That is why
    // the kind is Other, where open_read reports NotFound for a missing path.
    auto gone = provider->rename(item("/Usb0", "/Usb0/vanished.prg"), "x.prg");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ProviderErrorKind::Other); // the server refuses RNFR of a missing path
    auto root = provider->rename(item("/", "/"), "x");
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message, "Cannot rename the root of 127.0.0.1");
}

TEST_F(UltimateProviderTest, DeletesFoldersOnlyWhenConfirmedAndBottomUp) {
    put("Usb0/tree/a/b/deep.prg", "d");
    put("Usb0/tree/top.prg", "t");
    // The messages show what the two flags mean: the first asks for permanent deletion, the second
    // confirms that a folder's contents go too. false, true fails for want of a trash; true, false
    // fails for want of confirmation.
    auto trash = provider->remove(item("/Usb0", "/Usb0/tree"), false, true);
    ASSERT_FALSE(trash);
    EXPECT_EQ(trash.error().message, "127.0.0.1 has no trash; deletion there is permanent.");
    auto unconfirmed = provider->remove(item("/Usb0", "/Usb0/tree"), true, false);
    ASSERT_FALSE(unconfirmed);
    EXPECT_EQ(unconfirmed.error().message, "Recursive deletion was not confirmed for /Usb0/tree");
    EXPECT_TRUE(fs::exists(device.root() / "Usb0/tree/a/b/deep.prg"));
    // FTP servers commonly refuse to remove a folder that is not empty, so the order has to be
    // deep.prg, b, a and, once top.prg is gone too, tree.
    auto removed = provider->remove(item("/Usb0", "/Usb0/tree"), true, true);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_FALSE(fs::exists(device.root() / "Usb0" / "tree"));
}

// Keeps three refusals apart: a folder is Unsupported for reading, a missing path is NotFound, and
// making a folder that exists is a Conflict.
TEST_F(UltimateProviderTest, ReadsRefuseFoldersAndMissingPaths) {
    fs::create_directories(device.root() / "Usb0" / "dir");
    auto folder_read = provider->open_read(item("/Usb0", "/Usb0/dir"));
    ASSERT_FALSE(folder_read);
    EXPECT_EQ(folder_read.error().kind, ProviderErrorKind::Unsupported);
    EXPECT_EQ(folder_read.error().message, "Not a regular file: /Usb0/dir");
    auto missing = provider->open_read(item("/Usb0", "/Usb0/none.prg"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ProviderErrorKind::NotFound);
    EXPECT_EQ(missing.error().message, "'none.prg' is not on 127.0.0.1.");
    auto made = provider->create_directory(at("/Usb0"), "dir");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, ProviderErrorKind::Conflict);
    auto fresh = provider->create_directory(at("/Usb0"), "fresh");
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(fresh->kind, EntryKind::Directory);
    EXPECT_TRUE(fs::is_directory(device.root() / "Usb0" / "fresh"));
}

TEST_F(UltimateProviderTest, AtMostTwoControlsStayIdle) {
    put("a.prg", "a");
    std::vector<std::future<bool>> workers;
    for (int i = 0; i < 5; ++i) {
        // launch::async gives each call a thread of its own, so up to five listings can overlap
        // and ask for connections at once.
        workers.push_back(std::async(std::launch::async, [&] { return provider->list(at("/")).has_value(); }));
    }
    // get waits for each listing, so none is still running when the idle connections are counted.
    for (auto& worker : workers) {
        EXPECT_TRUE(worker.get());
    }
    // An upper bound, not an exact number: if the threads happen to run one after another, they
    // may share a single connection.
    EXPECT_LE(provider->pool()->idle_count(), 2u);
}

TEST_F(UltimateProviderTest, ThroughTheRouter) {
    ProviderRouter router;
    router.register_provider(provider);
    put("r.prg", "r");
    auto listing = router.list(at("/"));
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 1u);
    // Asks the provider directly with a local id, to show that it checks ownership itself and does
    // not leave that to the router.
    auto foreign = provider->list(local_location_id("/"));
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message, "Location belongs to a different provider");
}

TEST(UltimateNames, FatRulesAndPaths) {
    struct Case {
        std::string name;
        std::string message; // empty: accepted
    };
    // The lengths 63 and 64 stand on either side of the limit. The name with a zero byte needs its
    // length of 3 spelled out, or the string would end after "a". In the format string '{{0}}'
    // prints as {0}. The last name holds the byte 0xC8, which is not valid UTF-8 there, and is
    // accepted all the same.
    const std::vector<Case> cases = {
        {"", "Name '' must be one non-empty path component"},
        {".", "Name '.' must be one non-empty path component"},
        {"..", "Name '..' must be one non-empty path component"},
        {std::string(63, 'a'), ""},
        {std::string(64, 'a'),
         fmt::format("Name '{}' is longer than the 63 bytes the Ultimate lists", std::string(64, 'a'))},
        {"a:b", "Name 'a:b' contains ':', which a FAT name cannot"},
        {"a\tb", "Name 'a\tb' contains '\\t', which a FAT name cannot"},
        {"a/b", "Name 'a/b' contains '/', which a FAT name cannot"},
        {std::string("a\0b", 3),
         fmt::format("Name '{}' contains '\\u{{0}}', which a FAT name cannot", std::string("a\0b", 3))},
        {"caf\xc8", ""},
    };
    for (const auto& c : cases) {
        auto checked = ultimate::validate_name(c.name);
        if (c.message.empty()) {
            EXPECT_TRUE(checked) << c.name;
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error().message, c.message);
        }
    }
    EXPECT_FALSE(ultimate::checked_absolute("relative"));
    EXPECT_FALSE(ultimate::checked_absolute("/a*b"));
    // Joining to the root must not double the slash, and the parent of a top-level path is "/" and
    // not an empty string.
    EXPECT_EQ(ultimate::join("/", "x"), "/x");
    EXPECT_EQ(ultimate::join("/a", "x"), "/a/x");
    EXPECT_EQ(ultimate::parent_of("/a"), "/");
    // Two calls in a row must differ, or two uploads could write to the same temporary file. 55
    // bytes also stays below the 63 that validate_name allows.
    const std::string first = ultimate::staging_name();
    EXPECT_NE(first, ultimate::staging_name());
    EXPECT_TRUE(first.starts_with(".qvl-fm-") && first.ends_with(".part"));
    EXPECT_LE(first.size(), 55u);
}

} // namespace
} // namespace file_manager
