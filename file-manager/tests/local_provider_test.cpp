/*
 * Runs the local folder provider, and the sink and reader functions beneath it, against real files
 * in a temporary folder and compares the results with what the file system itself shows. A typical
 * test puts files, links or pipes in place, calls the provider with ids built from that folder's
 * path, then checks both the returned value or error kind and the names and bytes left on disk.
 * The sink tests take one table of cases through creating, writing, then finishing, abandoning or
 * dropping a new file. Some tests change state that belongs to the whole process (the file
 * creation mask, the file-size limit, HOME) and put it back before an assertion can leave the test
 * early.
 */
#include <file_manager/sources/local_provider.hpp>

#include "test_support.hpp"

#include <core/process.hpp>

#include <test_support/data_home.hpp>

#include "reading.hpp"
#include "sources/local_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <csignal>
#include <dirent.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace file_manager {
namespace {

using test_support::read_all;
using test_support::slurp;

namespace fs = std::filesystem;
using disk::cbm::testing::TempFolder;

// GoogleTest builds a new fixture object for each test, so each one starts with its own provider
// and its own temporary folder, and names used in one test cannot clash with those of another.
class LocalProviderTest : public ::testing::Test {
  protected:
    LocationId here() const { return local_location_id(folder.path()); }
    // An entry's id is its folder's location plus its full native path. It is built from the text
    // alone without looking at the disk, so a test can also name something that does not exist.
    EntryId entry(const std::string& name) const { return EntryId{here(), (folder.path() / name).native()}; }
    // The stream is a temporary that closes at the end of the statement, so the bytes can be read
    // by the next line. An existing file is truncated, and a name such as "tree/inner/f" needs its
    // folders made first.
    void write(const std::string& name, std::string_view bytes) { std::ofstream(folder / name) << bytes; }

    LocalProvider provider;
    TempFolder folder;
};

// The folder holds one of each thing a listing has to tell apart, created in an order that differs
// from the expected one, so a listing that merely kept the creation order would fail.
TEST_F(LocalProviderTest, ListsInGroupAndByteOrderWithImagesMarked) {
    write("b", "bb");
    write("A", "a");
    write("a.d64", std::string(174848, '\0'));
    write("GAME.D81", "x");
    write("game.d71", "x");
    write(".profile", "p");
    fs::create_directory(folder / "z");
    fs::create_symlink("b", folder / "l");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

    auto listing = provider.list(here());
    ASSERT_TRUE(listing) << listing.error().message;
    std::vector<std::string> names;
    for (const auto& e : *listing) {
        names.push_back(e.name);
        EXPECT_EQ(e.id.location, here());
    }
    // Folders come first, then links, then all the rest. Within the last group plain byte values
    // decide: "." (0x2E) sorts before "A" (0x41), and capitals before small letters, so "GAME.D81"
    // precedes "a.d64". The pipe has no group of its own and falls in by name.
    EXPECT_EQ(names,
              (std::vector<std::string>{"z", "l", ".profile", "A", "GAME.D81", "a.d64", "b", "game.d71", "pipe"}));
    // The positions used from here on rely on the order just checked: 5 is "a.d64", 4 is
    // "GAME.D81", 7 is "game.d71", 2 is ".profile", 1 is the link and 8 is the pipe.
    const auto& image = (*listing)[5];
    EXPECT_EQ(image.kind, EntryKind::ImageFile);
    EXPECT_EQ(image.type_label, "D64 image");
    EXPECT_EQ(image.size, 174848u);
    EXPECT_EQ((*listing)[4].type_label, "D81 image");
    EXPECT_EQ((*listing)[7].kind, EntryKind::File);
    EXPECT_TRUE((*listing)[2].hidden);
    EXPECT_EQ((*listing)[1].kind, EntryKind::Symlink);
    // A link is listed without a size, although the file it points to has one.
    EXPECT_FALSE((*listing)[1].size);
    EXPECT_EQ((*listing)[8].kind, EntryKind::Other);
}

// Names that share their first eight bytes order by the rest; a name that is not UTF-8 orders by the name it
// shows, and two raw names shown alike keep the order the folder gave them.
TEST_F(LocalProviderTest, ListsByShownNameBeyondTheFirstEightBytes) {
    // "longnam" is one byte short of eight, "longname" is exactly eight, and the two longer names
    // differ only in their tenth byte, so a comparison that stopped after eight bytes could not
    // order them. "x\x80" and "x\xff" are not valid UTF-8, while "x\xc3\xa9" is.
    for (const char* name : {"longname_b", "x\x80", "longname", "x\xc3\xa9", "longname_a", "x\xff", "longnam"}) {
        write(name, "");
    }
    // The order in which a folder yields its names depends on the file system, so the expected
    // order of the two names that look alike is read from the folder itself instead of being
    // written down here.
    std::vector<std::string> folder_order;
    DIR* stream = ::opendir(folder.path().c_str());
    ASSERT_NE(stream, nullptr);
    while (const dirent* item = ::readdir(stream)) {
        const std::string name = item->d_name;
        if (name == "x\x80" || name == "x\xff") {
            folder_order.push_back(name);
        }
    }
    ::closedir(stream);

    auto listing = provider.list(here());
    ASSERT_TRUE(listing) << listing.error().message;
    std::vector<std::string> shown;
    std::vector<std::string> raw;
    for (const auto& e : *listing) {
        shown.push_back(e.name);
        raw.push_back(e.host_name);
    }
    // Both invalid bytes are shown as the replacement character, EF BF BD in UTF-8. Its first byte
    // is above C3, so these names follow "x\xc3\xa9", although the raw byte 80 alone would have
    // sorted before it.
    EXPECT_EQ(shown, (std::vector<std::string>{"longnam", "longname", "longname_a", "longname_b", "x\xc3\xa9",
                                               "x\xef\xbf\xbd", "x\xef\xbf\xbd"}));
    // The five names before these two are all distinct as shown, so the raw names from position 5
    // on are exactly the pair whose order is left to the folder.
    EXPECT_EQ(std::vector<std::string>(raw.begin() + 5, raw.end()), folder_order);
}

TEST_F(LocalProviderTest, ListedDiskImagesAreKnownByTheirExtensionInAnyCase) {
    struct Case {
        const char* name;
        EntryKind kind;
        std::optional<std::string> label;
    };
    // Only the last extension counts, so "g.d64.txt" is a plain file, and a name that consists of
    // nothing but ".d64" has no extension at all. The label repeats the extension in capitals:
    // "e.HardFile" gives "HARDFILE image".
    const Case cases[] = {
        {"a.d64", EntryKind::ImageFile, "D64 image"},
        {"B.D81", EntryKind::ImageFile, "D81 image"},
        {"c.Adf", EntryKind::ImageFile, "ADF image"},
        {"d.hdf", EntryKind::ImageFile, "HDF image"},
        {"e.HardFile", EntryKind::ImageFile, "HARDFILE image"},
        {"f.d71", EntryKind::File, std::nullopt},
        {".d64", EntryKind::File, std::nullopt},
        {"g.d64.txt", EntryKind::File, std::nullopt},
        {"h.", EntryKind::File, std::nullopt},
        {"plain", EntryKind::File, std::nullopt},
    };
    for (const Case& item : cases) {
        write(item.name, "x");
    }
    // A folder keeps its kind and gets no label even when its name ends like an image's. As the
    // only folder it is also the first entry, which the checks on the front of the listing rely
    // on.
    fs::create_directory(folder / "folder.d64");
    auto listing = provider.list(here());
    ASSERT_TRUE(listing) << listing.error().message;
    ASSERT_EQ(listing->size(), std::size(cases) + 1);
    EXPECT_EQ(listing->front().kind, EntryKind::Directory);
    EXPECT_FALSE(listing->front().type_label);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Entries are looked up by name because the listing is sorted and does not follow the
        // order of the table.
        const auto found =
            std::find_if(listing->begin(), listing->end(), [&](const Entry& e) { return e.host_name == item.name; });
        ASSERT_NE(found, listing->end());
        EXPECT_EQ(found->kind, item.kind);
        EXPECT_EQ(found->type_label, item.label);
        EXPECT_EQ(found->id, entry(item.name));
        // A listed entry is the same as the one made for its path alone.
        EXPECT_EQ(*found, *LocalProvider::entry(here(), folder / item.name));
    }
}

// Checks kind, size, permissions and raw name against an independent program, so a mistake in how
// the provider reads file information cannot hide in an expectation written by hand.
TEST_F(LocalProviderTest, ListingsEqualFindPrintf) {
    for (int i = 0; i < 40; ++i) {
        // The sizes differ from file to file, from 0 bytes for "file00" to 39 × 37 = 1443 for
        // "file39", so a size given to the wrong name shows up.
        write(fmt::format("file{:02}", i), std::string(static_cast<std::size_t>(i * 37), 'x'));
    }
    fs::create_directory(folder / "sub");
    fs::create_symlink("nowhere", folder / "dangling");
    write("caf\xe9", "odd");
    ::chmod((folder / "file03").c_str(), 0751);

    // The depth options leave out the folder itself and anything below its direct children. Each
    // record holds the type letter, the size, the octal permissions and the name, and ends in a
    // newline that find makes from the escaped \n.
    core::process::Command find{
        .program = "find",
        .args = {folder.path().string(), "-mindepth", "1", "-maxdepth", "1", "-printf", "%y %s %m %f\\n"},
        .timeout = std::chrono::seconds(30)};
    find.env["LC_ALL"] = "C";
    auto out = core::process::run(find);
    ASSERT_TRUE(out && out->success());
    std::set<std::string> expected;
    // Splitting on newlines works because no name made here contains one. A set is used since find
    // prints in folder order while the provider sorts.
    for (std::size_t start = 0; start < out->out.size();) {
        const auto end = out->out.find('\n', start);
        std::string line = out->out.substr(start, end - start);
        // For example "d 4096 755 sub" has its second space at index 6, so it becomes "d - 755
        // sub", which is the form built below for an entry without a size.
        if (line[0] != 'f') { // find gives folders and links a size too; the listing keeps sizes for files
            const auto second = line.find(' ', 2);
            line = line.substr(0, 2) + "-" + line.substr(second);
        }
        expected.insert(line);
        start = end + 1;
    }
    auto listing = provider.list(here());
    ASSERT_TRUE(listing);
    std::set<std::string> actual;
    for (const auto& e : *listing) {
        const char letter = e.kind == EntryKind::Directory ? 'd' : e.kind == EntryKind::Symlink ? 'l' : 'f';
        // The mask keeps the permission bits together with the set-id and sticky bits, which is
        // what find prints for %m. "file03" gives "f 111 751 file03" on both sides. The raw host
        // name is used so that the byte E9 compares unchanged.
        actual.insert(fmt::format("{} {} {:o} {}", letter, e.size ? std::to_string(*e.size) : "-",
                                  *e.permissions & 07777, e.host_name));
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(LocalProviderTest, NamesMustBeOneComponent) {
    // The last name needs its explicit length of 3: built from the literal alone the view would
    // end at the NUL and become the valid name "a".
    for (std::string_view bad :
         {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a/b"),
          std::string_view("/etc"), std::string_view("./a"), std::string_view("a\0b", 3)}) {
        auto refused = provider.create_file(here(), bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::InvalidInput);
        EXPECT_EQ(refused.error().message, "Name must be one non-empty path component");
    }
    // A trailing "/" or "/./" is dropped rather than refused, because one component still remains.
    // The id of the folder made below carries the cleaned name, so it equals the id the same
    // folder would get without the slash.
    EXPECT_EQ(validate_name("plain/"), "plain");
    EXPECT_EQ(validate_name("plain/./"), "plain");
    auto made = provider.create_directory(here(), "plain/");
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->id.opaque, (folder.path() / "plain").native());
}

TEST_F(LocalProviderTest, CreateRenameAndMoveNeverReplace) {
    write("keep", "precious");
    write("other", "o");
    fs::create_directory(folder / "dir");
    fs::create_directory(folder / "dir2");

    auto created = provider.create_file(here(), "keep");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, ProviderErrorKind::Conflict);
    auto exclusive = provider.create_file_exclusive(here(), "keep");
    ASSERT_FALSE(exclusive);
    EXPECT_EQ(exclusive.error().kind, ProviderErrorKind::Conflict);

    // A plain POSIX rename would silently replace "keep" here, so the provider has to refuse a
    // taken name itself.
    auto renamed = provider.rename(entry("other"), "keep");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().kind, ProviderErrorKind::Conflict);
    // Both folders are empty, which is the case where a POSIX rename would let one folder take the
    // place of the other.
    auto folder_renamed = provider.rename(entry("dir"), "dir2");
    ASSERT_FALSE(folder_renamed);
    EXPECT_EQ(folder_renamed.error().kind, ProviderErrorKind::Conflict);

    // A move changes the folder and the name in one call, and the entry it returns belongs to the
    // new location, so the old id must not be used afterwards.
    auto moved = provider.move_within(entry("other"), local_location_id(folder / "dir"), "moved");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->id.location, local_location_id(folder / "dir"));
    EXPECT_TRUE(fs::exists(folder / "dir" / "moved"));
    auto ok = provider.rename(entry("dir2"), "dir3");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->kind, EntryKind::Directory);

    std::ifstream in(folder / "keep");
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "precious");
}

TEST_F(LocalProviderTest, MovesAcrossDevicesAreCrossDevice) {
    // /dev/shm is a memory file system on Linux, so the test needs the ordinary temporary folder
    // to be on a different device. The kernel cannot rename across devices, and the caller has to
    // be able to tell this apart from other failures in order to copy instead.
    const disk::cbm::testing::TempFolder shm_folder{"/dev/shm"};
    const std::string shm = shm_folder.path();
    write("far", "x");
    auto moved = provider.move_within(entry("far"), local_location_id(shm), "far");
    auto back = provider.move_within(EntryId{local_location_id(shm), shm}, here(), "shm");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, ProviderErrorKind::CrossDevice);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().kind, ProviderErrorKind::CrossDevice);
    // A refused move leaves its source where it was.
    EXPECT_TRUE(fs::exists(folder / "far"));
}

// The same outside folder is linked from inside the tree and from beside it. Deleting through
// either link would remove "target/kept", so that file's survival shows that only the links
// themselves went.
TEST_F(LocalProviderTest, DeletesNeedConfirmationAndNeverFollowLinks) {
    fs::create_directories(folder / "tree" / "inner");
    write("tree/inner/f", "x");
    fs::create_directory(folder / "target");
    write("target/kept", "x");
    fs::create_symlink(folder / "target", folder / "tree" / "link");
    fs::create_symlink(folder / "target", folder / "toplink");

    // A folder with contents needs the confirmation, the third argument, whether it would go to
    // the Trash or be deleted for good.
    for (bool permanent : {false, true}) {
        auto refused = provider.remove(entry("tree"), permanent, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::InvalidInput);
        EXPECT_EQ(refused.error().message,
                  fmt::format("Recursive deletion was not confirmed for {}", (folder / "tree").string()));
    }
    // A link to a folder counts as a single item, so it is deleted without the confirmation a real
    // folder needs.
    auto link = provider.remove(entry("toplink"), true, false);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, DeleteOutcome::DeletedPermanently);
    auto tree = provider.remove(entry("tree"), true, true);
    ASSERT_TRUE(tree) << tree.error().message;
    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_FALSE(fs::is_symlink(folder / "toplink"));
    EXPECT_TRUE(fs::exists(folder / "target" / "kept"));
}

TEST_F(LocalProviderTest, OpenReadRefusesLinksFoldersAndFifosWithoutBlocking) {
    write("data", "hello");
    fs::create_symlink("data", folder / "link");
    fs::create_directory(folder / "dir");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    auto reader = provider.open_read(entry("data"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(read_all(**reader), "hello");
    EXPECT_FALSE(provider.open_read(entry("link")));
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // so here, so a reader that opened it the ordinary way would hang the test instead of failing
    // it.
    for (const char* name : {"dir", "fifo"}) {
        auto refused = provider.open_read(entry(name));
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::Unsupported);
        EXPECT_EQ(refused.error().message, "Not a regular file: " + (folder.path() / name).string());
    }
}

// Every name in the folder, so a test sees temporaries left behind as well as the files it expects.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

// Both places a new file's bytes may wait in: the unnamed file (the default, where the file system has
// them, as this test folder's does) and the named temporary beside the target; each made by the target's
// path and inside a folder held open, as a folder's copy makes them.
struct SinkCase {
    const char* label;
    LocalTemporary temporary;
    // Names in the folder while the bytes are written, before `finish`.
    std::size_t names_while_writing;
    // Chooses the branch in create_for: the target's full path, or a bare name inside a folder
    // held open. It defaults to false, so the first two rows leave it out.
    bool in_open_folder = false;
};
const SinkCase sink_cases[] = {{"unnamed file", LocalTemporary::Unnamed, 0},
                               {"named temporary", LocalTemporary::Named, 1},
                               {"unnamed file in an open folder", LocalTemporary::Unnamed, 0, true},
                               {"named temporary in an open folder", LocalTemporary::Named, 1, true}};

// Makes the new file `name` in the test folder the case's way.
Result<ExclusiveFile> create_for(const SinkCase& kind, const LocationId& location, const fs::path& folder,
                                 const std::string& name, bool made_by_this_copy = false) {
    if (!kind.in_open_folder) {
        return create_local_file_exclusive(location, folder / name, kind.temporary);
    }
    auto open = open_local_folder(folder);
    if (!open) {
        return std::unexpected(open.error());
    }
    (*open)->made_by_this_copy = made_by_this_copy;
    // The flag on the open folder has to be set before this call, because it decides whether the
    // name is looked up when the sink is made.
    return create_local_file_exclusive_in(location, *open, name, kind.temporary);
}

// Each pass goes through every way a sink can end: abandoned, refused at creation, refused at
// finish, dropped, and finished. The folder must be empty when a pass begins, since the checks
// compare its complete list of names.
TEST_F(LocalProviderTest, SinksPublishOnlyWholeFilesAndNeverReplace) {
    for (const SinkCase& kind : sink_cases) {
        SCOPED_TRACE(kind.label);
        const auto create = [&](const std::string& name) { return create_for(kind, here(), folder.path(), name); };
        // Cancelled: neither the final name nor a temporary remains.
        auto made = create("out");
        ASSERT_TRUE(made);
        ASSERT_TRUE(made->sink->write_all("partial"));
        EXPECT_FALSE(fs::exists(folder / "out")) << "bytes must not appear under the final name before finish";
        // With an unnamed file the folder still looks empty at this point; with a named temporary
        // it shows one name, which is not "out".
        EXPECT_EQ(names_in(folder.path()).size(), kind.names_while_writing);
        auto left = made->sink->abandon();
        ASSERT_TRUE(left);
        EXPECT_FALSE(*left);
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{});

        // A name that is taken already is refused before any byte is written.
        write("taken", "first");
        auto taken = create("taken");
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().kind, ProviderErrorKind::Conflict);
        fs::remove(folder / "taken");

        // Someone else's file appears under the name while the copy runs: it survives, the copy fails.
        auto second = create("raced");
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->sink->write_all("the copy"));
        // The rival file is written after the sink was made and before it is finished, so the
        // check at creation has already passed and only the publishing step can notice it.
        write("raced", "someone else's");
        auto refused = second->sink->finish();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::Conflict);
        EXPECT_EQ(slurp(folder / "raced"), "someone else's");
        // Destroying the sink is what clears away a temporary after a failed finish, so it has to
        // happen before the names are counted.
        second->sink.reset();
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"raced"});

        // Dropped without finishing (a worker that stopped): nothing remains.
        {
            auto dropped = create("dropped");
            ASSERT_TRUE(dropped);
            ASSERT_TRUE(dropped->sink->write_all("half"));
        }
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"raced"});

        auto third = create("whole");
        ASSERT_TRUE(third);
        ASSERT_TRUE(third->sink->write_all("all of it"));
        ASSERT_TRUE(third->sink->finish());
        auto reader = provider.open_read(third->id);
        ASSERT_TRUE(reader);
        EXPECT_EQ(read_all(**reader), "all of it");
        struct stat info {};
        ASSERT_EQ(::stat((folder / "whole").c_str(), &info), 0);
        // The mask can only be read by setting it, so it is set to 0 for a moment and put back at
        // once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // A finished file has the permissions of any newly created one: with a mask of 022 that is
        // 0644. A temporary made with tighter permissions would show here if they were not
        // widened.
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
        // One link means that no second name, such as that of the temporary, still refers to the
        // same file.
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"raced", "whole"}));
        EXPECT_EQ(third->id, entry("whole"));
        fs::remove(folder / "raced");
        fs::remove(folder / "whole");
    }
}

TEST_F(LocalProviderTest, AFolderMadeByTheCopyStillNeverLosesAFileThatAppearsInIt) {
    // In a folder the copy has just made the name is not looked up first; a file someone else puts
    // there meanwhile is still never replaced: publishing refuses, and nothing of the copy remains.
    for (const SinkCase& kind : sink_cases) {
        if (!kind.in_open_folder) {
            continue;
        }
        SCOPED_TRACE(kind.label);
        // The file is in place before the sink is made, which gives the same result as one that
        // appears later: with the lookup skipped, creation succeeds and the conflict is met only
        // at finish.
        write("taken", "someone else's");
        auto made = create_for(kind, here(), folder.path(), "taken", true);
        ASSERT_TRUE(made) << made.error().message;
        ASSERT_TRUE(made->sink->write_all("the copy"));
        auto refused = made->sink->finish();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::Conflict);
        made->sink.reset();
        EXPECT_EQ(slurp(folder / "taken"), "someone else's");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"taken"});
        fs::remove(folder / "taken");
    }
}

TEST_F(LocalProviderTest, AFileInAnOpenFolderIsReadWithoutFollowingALinkOrWaitingOnAPipe) {
    write("plain", "bytes");
    fs::create_symlink("plain", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    auto open = open_local_folder(folder.path());
    ASSERT_TRUE(open);
    auto plain = open_local_reader_in(**open, "plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(read_all(**plain), "bytes");
    auto link = open_local_reader_in(**open, "link");
    ASSERT_FALSE(link);
    // Opening a pipe nobody writes to would wait for ever; it is refused at once.
    auto pipe = open_local_reader_in(**open, "pipe");
    ASSERT_FALSE(pipe);
    // The whole error is compared: although the reader was given only a bare name, the message
    // still holds the full path.
    EXPECT_EQ(pipe.error(), (ProviderError{ProviderErrorKind::Unsupported,
                                           fmt::format("Not a regular file: {}", (folder / "pipe").string())}));
}

TEST_F(LocalProviderTest, UnnamedFilesTakeTheFileCreationMaskInForce) {
    // (The named temporary's bits come from the mask read once when the process first needs it, which the
    // test above checks.)
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        {
            SCOPED_TRACE(fmt::format("umask {:o}", mask));
            const std::string name = fmt::format("masked-{:o}", mask);
            // The mask belongs to the whole process. Creating, writing and finishing are therefore
            // folded into one bool, and the old mask is put back before the first assertion that
            // could leave the test.
            const mode_t old = ::umask(mask);
            auto made = create_local_file_exclusive(here(), folder / name, LocalTemporary::Unnamed);
            const bool written = made && made->sink->write_all("x") && made->sink->finish();
            ::umask(old);
            ASSERT_TRUE(written);
            struct stat info {};
            ASSERT_EQ(::stat((folder / name).c_str(), &info), 0);
            // The three masks give 0644, 0600 and 0666 in turn.
            EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
            fs::remove(folder / name);
        }
    }
}

TEST_F(LocalProviderTest, AWriterThatDiesMidFileLeavesNothingInAnUnnamedFile) {
    // The process ends without any clean-up while the bytes are half written: the unnamed file goes
    // with it, so no partial file and no temporary is ever left in the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors and no test teardown, so the sink
    // never gets to tidy up and the kernel alone releases the file. Exit code 1 reports that the
    // bytes could not be written, so an empty folder cannot pass for success.
    if (child == 0) {
        auto made = create_local_file_exclusive(here(), folder / "half", LocalTemporary::Unnamed);
        if (!made || !made->sink->write_all(std::string(100000, 'h'))) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    // Waiting for the child comes before looking at the folder, since its open file is released
    // only when it ends.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{});
}

TEST_F(LocalProviderTest, SinkThatCannotWriteLeavesNoPartialFile) {
    for (const SinkCase& kind : sink_cases) {
        SCOPED_TRACE(kind.label);
        // A file-size limit makes the system refuse the write the way a full disk does.
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with an error that the sink can return.
        const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered; the hard one stays, so the old value can be restored
        // without privileges. The 10000 bytes written below are more than the 4096 allowed.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        auto made = create_for(kind, here(), folder.path(), "big");
        ASSERT_TRUE(made);
        auto written = made->sink->write_all(std::string(10000, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, old_handler);
        ASSERT_FALSE(written);
        // A failed write does not tidy up by itself here: the sink is still held and is abandoned
        // like a cancelled one, after which no name may remain.
        auto left = made->sink->abandon();
        ASSERT_TRUE(left);
        EXPECT_FALSE(*left);
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{});
    }
}

TEST_F(LocalProviderTest, TrashMovesIntoTheFreedesktopTrash) {
    // GIO and trash-list both find the Trash through XDG_DATA_HOME, the process's private data folder.
    const fs::path data = ::test_support::trash_data_home();
    write("binned", "x");
    // A plain file needs no confirmation. With both arguments false it goes to the Trash.
    auto trashed = provider.remove(entry("binned"), false, false);
    ASSERT_TRUE(trashed) << trashed.error().message;
    EXPECT_EQ(*trashed, DeleteOutcome::MovedToTrash);
    EXPECT_FALSE(fs::exists(folder / "binned"));
    core::process::Command list{.program = "trash-list", .timeout = std::chrono::seconds(30)};
    // The listing tool runs as a separate program and must be pointed at the same data folder,
    // otherwise it would look into another Trash and miss the file.
    list.env["XDG_DATA_HOME"] = data.string();
    list.env["LC_ALL"] = "C";
    auto out = core::process::run(list);
    ASSERT_TRUE(out);
    EXPECT_NE(out->out.find((folder / "binned").string()), std::string::npos) << out->out << out->err;

    const disk::cbm::testing::TempFolder shm_folder{"/dev/shm"};
    const std::string shm = shm_folder.path();
    std::ofstream(fs::path(shm) / "f") << "x";
    // Where there is no usable Trash the provider reports Unsupported and names the path; it does
    // not turn the request into a permanent deletion.
    auto refused = provider.remove(EntryId{local_location_id(shm), shm + "/f"}, false, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProviderErrorKind::Unsupported);
    EXPECT_EQ(refused.error().message, "Trash is unavailable for " + shm + "/f");
}

TEST_F(LocalProviderTest, ForeignIdentifiersAreRefused) {
    // The location text is that of the real test folder, so only the provider id is foreign and
    // the refusal must come from comparing that id. "/" below works the same way: the local
    // provider could list it if it ignored the owner.
    const LocationId image{ProviderId::make("cbm-image"), folder.path().native()};
    auto renamed = provider.rename(EntryId{image, "41"}, "ok");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().kind, ProviderErrorKind::InvalidInput);
    EXPECT_EQ(renamed.error().message, "Entry belongs to a different provider");
    auto listed = provider.list(LocationId{ProviderId::make("ultimate:c64"), "/"});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, "Location belongs to a different provider");
    EXPECT_FALSE(provider.local_path(EntryId{image, "41"}));
}

TEST_F(LocalProviderTest, LocationsRootsAndParents) {
    auto empty = LocalProvider::location("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "cannot make an empty path absolute");
    write("file", "x");
    auto not_folder = LocalProvider::location(folder / "file");
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().message, "Not a directory: " + (folder / "file").string());

    auto root_parent = provider.parent_location(local_location_id("/"));
    ASSERT_TRUE(root_parent);
    // The root has no parent, and this is a success holding an empty value, not an error.
    EXPECT_FALSE(*root_parent);
    auto parent = provider.parent_location(here());
    ASSERT_TRUE(parent && *parent);
    EXPECT_EQ((*parent)->id, local_location_id(folder.path().parent_path()));

    // HOME is shared by the whole process, so both calls are made and the variable is set again
    // before any of their results is asserted.
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::unsetenv("HOME");
    auto no_home = provider.root_locations();
    ::setenv("HOME", folder.path().c_str(), 1);
    auto roots = provider.root_locations();
    ::setenv("HOME", saved_home.c_str(), 1);
    ASSERT_FALSE(no_home);
    EXPECT_EQ(no_home.error().kind, ProviderErrorKind::Unavailable);
    EXPECT_EQ(no_home.error().message, "HOME is not set");
    ASSERT_TRUE(roots);
    ASSERT_EQ(roots->size(), 2u);
    // The home folder comes first and the file system's root second.
    EXPECT_EQ((*roots)[0].display_path, folder.path().string());
    EXPECT_EQ((*roots)[1].display_path, "/");
    EXPECT_EQ((*roots)[1].name, "/");
    EXPECT_EQ((*roots)[0].capabilities, Capabilities::all());
}

TEST_F(LocalProviderTest, OpenLocationSendsImagesToTheirProviders) {
    write("game.d71", "x");
    auto d71 = provider.open_location(entry("game.d71"));
    ASSERT_FALSE(d71);
    EXPECT_EQ(d71.error().kind, ProviderErrorKind::Unsupported);
    EXPECT_EQ(d71.error().message, "Cannot browse as a directory: " + (folder / "game.d71").string());
    fs::create_directory(folder / "sub");
    fs::create_symlink("sub", folder / "sublink");
    auto sub = provider.open_location(entry("sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->name, "sub");
    // A link to a folder is not offered as a child location, although "sub", the folder it points
    // to, opens normally.
    EXPECT_FALSE(provider.child_location(entry("sublink")));
}

TEST(ProviderErrorMapping, KeepsTheSystemTextAndChoosesTheKind) {
    EXPECT_EQ(provider_error_from_errno(EEXIST).kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(provider_error_from_errno(EEXIST).message, "File exists");
    EXPECT_EQ(provider_error_from_errno(ENOENT).kind, ProviderErrorKind::NotFound);
    EXPECT_EQ(provider_error_from_errno(EXDEV).kind, ProviderErrorKind::CrossDevice);
    EXPECT_EQ(provider_error_from_errno(EACCES).kind, ProviderErrorKind::PermissionDenied);
    // An error number without a kind of its own falls back to Other.
    EXPECT_EQ(provider_error_from_errno(EIO).kind, ProviderErrorKind::Other);
}

} // namespace
} // namespace file_manager
