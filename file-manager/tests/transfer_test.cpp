/*
 * Exercises copying and moving through transfer_guarded, with real temporary folders, an in-memory
 * provider and a disk image as the two ends. A test builds a source tree, runs the transfer with a
 * progress callback and a host that approves steps, then checks three things against each other:
 * the final OperationState, what the host was asked and told, and the bytes on disk. Progress
 * values are running totals, and a callback that returns false stops the transfer. Many tests use
 * the approval or progress callback as a hook to change files at an exact moment, so their
 * expectations depend on the order in which items are taken.
 */
#include <file_manager/transfer/transfer.hpp>

#include "approving_host.hpp"
#include "memory_provider.hpp"
#include "reading.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace file_manager::copying {
namespace {

namespace fs = std::filesystem;
using namespace operation;
using disk::cbm::testing::run_tool;
using disk::cbm::testing::TempFolder;
using test_support::ApprovingHost;
using test_support::MemoryProvider;
using test_support::slurp;

// Shared ground for the tests: a small tree under src and an empty dst in a temporary folder. The
// tree mixes a file smaller than a chunk, one of three chunks plus 17 bytes, and an empty one
// three levels down, so chunk counts and nesting can both be checked. GoogleTest builds a new
// fixture for each test, so files, router and cancel flag do not carry over.
class TransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder / "src" / "sub" / "deeper");
        fs::create_directories(folder / "dst");
        write("src/a.txt", "alpha");
        write("src/sub/b.bin", std::string(3 * copy_chunk_bytes + 17, 'b'));
        write("src/sub/deeper/empty", "");
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file when
    // this returns. An existing file is truncated first, and the parent folder must already exist.
    void write(const std::string& name, std::string_view bytes) { std::ofstream(folder / name) << bytes; }
    Location local(const fs::path& path) const {
        auto location = LocalProvider::location(path);
        EXPECT_TRUE(location) << path;
        return *location;
    }
    // Builds the entry from the parent folder's id and the path itself, the way a listing of that
    // parent would name it, without having to list it.
    Entry local_entry(const fs::path& path) const {
        auto made = LocalProvider::entry(local_location_id(path.parent_path()), path);
        EXPECT_TRUE(made) << path;
        return *made;
    }
    // Runs the transfer with the fixture's router, approving host and cancel flag. The default
    // progress callback returns true, which lets the copy go on to its end.
    OperationState run(
        bool is_move, const Entry& source, const Location& destination,
        ProgressCallback progress = [](std::uint64_t) { return true; }) {
        return transfer_guarded(router, is_move, source, destination, progress, host.gate(), cancel);
    }
    // diff -r exits with 0 when both trees hold the same names with the same contents, so an extra
    // file on either side fails the check as well as a changed byte.
    static void expect_same_tree(const fs::path& a, const fs::path& b) {
        auto diff = run_tool({"diff", "-r", a.string(), b.string()}, a.parent_path());
        EXPECT_EQ(diff.exit_code, 0) << diff.output;
    }

    ProviderRouter router;
    TempFolder folder;
    ApprovingHost host;
    // Shared between the test and the transfer, so a callback can raise it while a copy is
    // running.
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(TransferTest, CopiesATreeAskingForEachItemAndSeeingEveryChunk) {
    std::vector<std::uint64_t> seen;
    auto state = run(false, local_entry(folder / "src"), local(folder / "dst"), [&](std::uint64_t bytes) {
        seen.push_back(bytes);
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<Completed>(state)) << debug_text(state);
    // Having the tree equal is not enough here; the checks after it pin down how the copy was
    // reported on the way.
    expect_same_tree(folder / "src", folder / "dst" / "src");
    // One call per chunk of at most 1 MiB; the empty file adds none.
    const std::uint64_t total = 5 + 3 * copy_chunk_bytes + 17;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), total);
    // One call for the 5 bytes of a.txt, and four for b.bin: three full chunks and then the last
    // 17 bytes.
    EXPECT_EQ(seen.size(), 1u + 4u);
    const auto asked = host.asked();
    ASSERT_EQ(asked.size(), 6u); // src, a.txt, sub, deeper, empty, b.bin
    EXPECT_EQ(asked[0], (FilesystemOperation{folder / "src", folder / "dst" / "src", false, FilesystemAction::Copy}));
    const auto released = host.all_released();
    EXPECT_EQ(released.size(), 6u);
    EXPECT_EQ(released[0].created, std::vector<fs::path>{folder / "dst" / "src"});
    // A folder is reported as created but not as written, while a file is reported as both; the
    // loop below relies on that difference.
    EXPECT_TRUE(released[0].written.empty());
    // Items deep inside are asked for with both their paths and reported created and written, as the
    // top-level one is.
    for (const fs::path& inner : {fs::path("sub") / "b.bin", fs::path("sub") / "deeper" / "empty"}) {
        const fs::path target = folder / "dst" / "src" / inner;
        EXPECT_NE(std::find(asked.begin(), asked.end(),
                            FilesystemOperation{folder / "src" / inner, target, false, FilesystemAction::Copy}),
                  asked.end())
            << inner;
        EXPECT_TRUE(std::any_of(released.begin(), released.end(), [&](const PathsChanged& changes) {
            return changes.created == std::vector<fs::path>{target} && changes.written == changes.created;
        })) << inner;
    }
}

// Tries copy and move, each into a plain subfolder and into one reached through a link that leads
// back to src. Comparing path text alone would let the linked one through, since link/sub/deeper
// does not begin with src.
TEST_F(TransferTest, AFolderNeverGoesIntoItselfNotEvenThroughALink) {
    fs::create_directory_symlink(folder / "src", folder / "link");
    for (bool is_move : {false, true}) {
        const std::string verb = is_move ? "move" : "copy";
        for (const fs::path& into : {folder / "src" / "sub", folder / "link" / "sub" / "deeper"}) {
            auto state = run(is_move, local_entry(folder / "src"), local(into));
            ASSERT_TRUE(std::holds_alternative<Refused>(state)) << debug_text(state);
            EXPECT_EQ(std::get<Refused>(state).reason, "Cannot " + verb + " 'src' into itself.");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "src" / "sub" / "src"));
    EXPECT_FALSE(fs::exists(folder / "src" / "sub" / "deeper" / "src"));
    // The refusal comes before the first approval, so the host was not bothered with an operation
    // that could not go ahead.
    EXPECT_TRUE(host.asked().empty());
}

// The provider's capabilities decide the outcome in both directions. With Read and CopyInto it
// accepts neither a move in nor a move out, yet copying out works; with Read alone, copying in is
// refused too. The checks run in sequence on one provider whose capabilities are changed after it
// was registered, so the router has to see the new value.
TEST_F(TransferTest, CapabilitiesAndReadOnlySourcesRefuseBeforeAnythingChanges) {
    auto machine = std::make_shared<MemoryProvider>("mem");
    machine->capabilities = Capabilities{Capability::Read, Capability::CopyInto};
    machine->add_file("/game.prg", "bytes");
    router.register_provider(machine);
    const Entry game = router.list(machine->location("/").id)->front();

    auto into = run(true, local_entry(folder / "src" / "a.txt"), machine->location("/"));
    ASSERT_TRUE(std::holds_alternative<Refused>(into));
    EXPECT_EQ(std::get<Refused>(into).reason, "'/' does not support move.");

    auto out = run(true, game, local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Refused>(out));
    EXPECT_EQ(std::get<Refused>(out).reason, "'/' is read-only; copy it instead of moving it.");
    auto copied = run(false, game, local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Completed>(copied)) << debug_text(copied);
    EXPECT_EQ(slurp(folder / "dst" / "game.prg"), "bytes");

    machine->capabilities = Capabilities{Capability::Read};
    auto refused = run(false, local_entry(folder / "src" / "a.txt"), machine->location("/"));
    ASSERT_TRUE(std::holds_alternative<Refused>(refused));
    EXPECT_EQ(std::get<Refused>(refused).reason, "'/' does not support copy.");
}

// A rename cannot cross file systems, so this move has to copy the tree and then delete the
// source. It needs a /dev/shm that is a different file system from the one holding the temporary
// folder.
TEST_F(TransferTest, AMoveAcrossFileSystemsCopiesThenRemovesTheOriginal) {
    // A folder on another file system than the temporary folder.
    TempFolder shm{"/dev/shm"};
    ASSERT_FALSE(shm.path().empty());
    // The move deletes its source, so a copy is set aside beforehand to compare the result with.
    fs::copy(folder / "src", folder / "reference", fs::copy_options::recursive);
    fs::copy(folder / "src", shm.path() / "src", fs::copy_options::recursive);
    // The provider answers CrossDevice for the rename across file systems; the copy follows.
    auto state = run(true, local_entry(shm.path() / "src"), local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Completed>(state)) << debug_text(state);
    expect_same_tree(folder / "reference", folder / "dst" / "src");
    EXPECT_FALSE(fs::exists(shm.path() / "src"));
    const auto released = host.all_released();
    ASSERT_FALSE(released.empty());
    // The last release describes the operation as one move of the top folder, whatever was
    // reported for single items before it.
    EXPECT_EQ(released.back().moved_from, std::vector<fs::path>{shm.path() / "src"});
    EXPECT_EQ(released.back().moved_to, std::vector<fs::path>{folder / "dst" / "src"});
}

// Adds a file to the source folder while the move is still reading another one. The items that
// were copied must go from the source, the late one must stay, and so must the folder that holds
// it. The result is Failed although the copy itself arrived, because the source could not be
// removed entirely.
TEST_F(TransferTest, AMoveRemovesOnlyWhatItCopied) {
    auto machine = std::make_shared<MemoryProvider>("mem");
    machine->add_folder("/tree");
    machine->add_file("/tree/one", "1");
    machine->add_file("/tree/two", std::string(2 * copy_chunk_bytes, 't'));
    router.register_provider(machine);
    const Entry tree = router.list(machine->location("/").id)->front();
    // Set before the thread starts, so the read of two cannot slip past before the test is ready
    // to add its file.
    machine->hold_reads_of("/tree/two");

    // The move runs on its own thread because it blocks in the held read while the test goes on.
    // An ASSERT in here leaves just the lambda, so the checks after the join still run.
    std::thread mover([&] {
        auto state = run(true, tree, local(folder / "dst"));
        ASSERT_TRUE(std::holds_alternative<Failed>(state)) << debug_text(state);
        EXPECT_EQ(std::get<Failed>(state).error.message,
                  "Moved 'tree' to 'dst', but 1 item(s) that changed or appeared during the move stay at the source.");
    });
    // The order matters: once this returns the move is in the middle of the tree, so the late file
    // is added after copying began and before the originals are removed. Joining before the checks
    // means nothing is still changing the provider.
    machine->wait_for_held_read();
    machine->add_file("/tree/late", "added while the copy ran");
    machine->release_reads();
    mover.join();
    EXPECT_EQ(slurp(folder / "dst" / "tree" / "two"), std::string(2 * copy_chunk_bytes, 't'));
    EXPECT_FALSE(machine->node("/tree/one"));
    EXPECT_FALSE(machine->node("/tree/two"));
    ASSERT_TRUE(machine->node("/tree/late"));
    EXPECT_TRUE(machine->node("/tree"));
}

TEST_F(TransferTest, CancellingMidFileLeavesNothingPartialAtALocalDestination) {
    int calls = 0;
    // The callback answers true twice and false on its third call, so the copy of the four-chunk
    // file stops with its last 17 bytes still to come.
    auto state = run(false, local_entry(folder / "src" / "sub" / "b.bin"), local(folder / "dst"),
                     [&](std::uint64_t) { return ++calls < 3; });
    ASSERT_TRUE(std::holds_alternative<Cancelled>(state)) << debug_text(state);
    EXPECT_FALSE(std::get<Cancelled>(state).partial);
    // An empty folder rules out a leftover temporary as well as a cut-off b.bin.
    EXPECT_TRUE(fs::is_empty(folder / "dst"));
    EXPECT_EQ(calls, 3);

    // A source that keeps partial uploads reports the one that remains.
    auto machine = std::make_shared<MemoryProvider>("mem");
    machine->partial_on_abandon = true;
    router.register_provider(machine);
    calls = 0;
    auto kept = run(false, local_entry(folder / "src" / "sub" / "b.bin"), machine->location("/"),
                    [&](std::uint64_t) { return ++calls < 3; });
    ASSERT_TRUE(std::holds_alternative<Cancelled>(kept)) << debug_text(kept);
    EXPECT_EQ(std::get<Cancelled>(kept).partial, machine->entry_id("/b.bin"));
    // Progress is reported after a chunk has been written, so the third chunk, whose call returned
    // false, is already in the partial file.
    EXPECT_EQ(machine->node("/b.bin")->bytes.size(), 3 * copy_chunk_bytes);
}

// Every name under `root`, relative to it: a test sees temporaries and partial files as well as whole ones.
std::vector<std::string> names_under(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        names.push_back(fs::relative(item.path(), root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Stops the same folder copy at the same point in two ways: by a cancel, where the transfer can
// still tidy up, and by ending the process, where it cannot. Both must leave the same names, so a
// design that relies on cleanup to remove a temporary would pass the first part and fail the
// second.
TEST_F(TransferTest, AFolderCopyStoppedMidFileLeavesNothingAtThatFilesName) {
    // The copy of src stops in the second chunk of sub/b.bin (listing order: sub/deeper/empty, then
    // sub/b.bin, then a.txt), cancelled or with its process gone at once; what is left is the folders and
    // the file copied before, whole, and no temporary.
    const std::vector<std::string> left{"src", "src/sub", "src/sub/deeper", "src/sub/deeper/empty"};
    {
        SCOPED_TRACE("cancelled");
        int calls = 0;
        auto state =
            run(false, local_entry(folder / "src"), local(folder / "dst"), [&](std::uint64_t) { return ++calls < 2; });
        ASSERT_TRUE(std::holds_alternative<Cancelled>(state)) << debug_text(state);
        EXPECT_FALSE(std::get<Cancelled>(state).partial);
        EXPECT_EQ(names_under(folder / "dst"), left);
        // Puts the destination back to empty, so the second part starts from the same state and
        // can expect the same list.
        fs::remove_all(folder / "dst" / "src");
    }
    {
        SCOPED_TRACE("process gone");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No host in the child (its thread stayed in the parent): every step is allowed at once.
            ProviderRouter own;
            int calls = 0;
            (void)transfer_guarded(
                own, false, local_entry(folder / "src"), local(folder / "dst"),
                [&](std::uint64_t) {
                    // Leaving with _exit runs no destructors, so no cleanup code of the transfer
                    // gets a turn. Status 0 means the second chunk was reached; if the transfer
                    // returns by itself the child ends with 1, and the parent's check fails.
                    if (++calls == 2) {
                        ::_exit(0);
                    }
                    return true;
                },
                MutationGate(), std::make_shared<std::atomic<bool>>(false));
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(names_under(folder / "dst"), left);
    }
}

// Uses the approval callback to change the disk between the moment an item is listed and the
// moment it is copied. In both cases the copy must end in an error of its own, neither replacing
// the stranger's file nor hanging on a pipe that has no writer.
TEST_F(TransferTest, InsideAFolderCopyANameTakenMeanwhileIsNeverOverwrittenAndAPipeNeverWaitedOn) {
    struct Case {
        const char* what;
        fs::path changed_at;          // the source item whose approval makes the change
        std::function<void()> change; // done while the host is asked about it
        ProviderError error;
        fs::path kept; // a destination file that must keep what was put there
    };
    const fs::path arrived = folder / "dst" / "src";
    // The order of the cases counts. The second one turns b.bin into a pipe and does not restore
    // it, and b.bin comes before a.txt, so run first it would end the copy before the other case
    // reached its file.
    const std::vector<Case> cases{
        {"someone else's file appears under a name",
         folder / "src" / "a.txt",
         [&] { std::ofstream(arrived / "a.txt") << "someone else's"; },
         // Met when the copied bytes are given the name, after the name was free when the copy began.
         {ProviderErrorKind::Conflict, "Could not copy 'a.txt': File exists"},
         arrived / "a.txt"},
        {"a file becomes a pipe before its turn",
         folder / "src" / "sub" / "deeper" / "empty",
         [&] {
             // The change happens at the approval of empty, which comes just before b.bin. By then
             // b.bin has been listed as a regular file, so the pipe is met on opening, which is
             // why the message differs from the one for a pipe found in a listing.
             fs::remove(folder / "src" / "sub" / "b.bin");
             ASSERT_EQ(::mkfifo((folder / "src" / "sub" / "b.bin").c_str(), 0600), 0);
         },
         {ProviderErrorKind::Unsupported, "Not a regular file: " + (folder / "src" / "sub" / "b.bin").string()},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApprovingHost approving([&](const FilesystemOperation& operation) -> std::optional<std::string> {
            if (operation.source == c.changed_at) {
                c.change();
            }
            return std::nullopt;
        });
        auto state = transfer_guarded(
            router, false, local_entry(folder / "src"), local(folder / "dst"), [](std::uint64_t) { return true; },
            approving.gate(), cancel);
        ASSERT_TRUE(std::holds_alternative<Failed>(state)) << debug_text(state);
        EXPECT_EQ(std::get<Failed>(state).error, c.error);
        if (!c.kept.empty()) {
            EXPECT_EQ(slurp(c.kept), "someone else's");
        }
        approving.all_released();
        // Clears the half-made copy, so the next case finds the name src free at the destination.
        fs::remove_all(arrived);
    }
}

// Guards the edges of the chunk loop: a file of exactly one chunk gives one call and no extra one
// for zero bytes, and an empty file gives none but is still created.
TEST_F(TransferTest, ExactChunkSizesAndEmptyFiles) {
    write("exact", std::string(copy_chunk_bytes, 'x'));
    std::vector<std::uint64_t> seen;
    const auto count = [&](std::uint64_t bytes) {
        seen.push_back(bytes);
        return true;
    };
    ASSERT_TRUE(
        std::holds_alternative<Completed>(run(false, local_entry(folder / "exact"), local(folder / "dst"), count)));
    EXPECT_EQ(seen, std::vector<std::uint64_t>{copy_chunk_bytes});
    seen.clear();
    ASSERT_TRUE(std::holds_alternative<Completed>(
        run(false, local_entry(folder / "src" / "sub" / "deeper" / "empty"), local(folder / "dst"), count)));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(fs::file_size(folder / "dst" / "empty"), 0u);
}

TEST_F(TransferTest, AFileIsCopiedAsItWasWhenOpened) {
    // Bytes added while the copy runs are not taken: the copy ends at the size the file had when it was
    // opened, with one progress call per chunk up to there.
    const std::string original = std::string(2 * copy_chunk_bytes, 'g') + "start";
    write("growing", original);
    std::vector<std::uint64_t> seen;
    auto state = run(false, local_entry(folder / "growing"), local(folder / "dst"), [&](std::uint64_t bytes) {
        // Appends during the first progress call alone, when one chunk has been copied and the
        // rest is still to be read. A copy that read until end of file would take the added bytes
        // too and give more than three calls.
        if (seen.empty()) {
            std::ofstream(folder / "growing", std::ios::app) << std::string(copy_chunk_bytes, 'a');
        }
        seen.push_back(bytes);
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<Completed>(state)) << debug_text(state);
    EXPECT_EQ(slurp(folder / "dst" / "growing"), original);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{copy_chunk_bytes, 2 * copy_chunk_bytes, original.size()}));

    // A file that shrinks while it is copied ends where its bytes end.
    write("shrinking", std::string(3 * copy_chunk_bytes, 's'));
    // The first call cuts the file to one chunk plus 3 bytes, after the first chunk has been read.
    // What is left is those 3 bytes, so the copy ends well short of the three chunks it had at the
    // start and still counts as completed.
    auto shrunk = run(false, local_entry(folder / "shrinking"), local(folder / "dst"), [&](std::uint64_t) {
        ::truncate((folder / "shrinking").c_str(), static_cast<off_t>(copy_chunk_bytes + 3));
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<Completed>(shrunk)) << debug_text(shrunk);
    EXPECT_EQ(slurp(folder / "dst" / "shrinking"), std::string(copy_chunk_bytes + 3, 's'));
}

// Taking the reported size as the limit would give an empty copy here. The command line of the
// running test stays the same, so it can be read again afterwards and compared.
TEST_F(TransferTest, AFileWhoseSizeTheSystemDoesNotKnowIsReadToItsEnd) {
    // The files of /proc report a size of zero and still hold bytes.
    const fs::path status = fs::path("/proc") / std::to_string(::getpid()) / "cmdline";
    auto state = run(false, local_entry(status), local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Completed>(state)) << debug_text(state);
    const std::string copied = slurp(folder / "dst" / "cmdline");
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, slurp(status));
}

TEST_F(TransferTest, LinksSpecialFilesAndBadNamesStopTheTransfer) {
    fs::create_symlink("a.txt", folder / "src" / "link");
    // The link points at a regular file, yet it is refused rather than followed.
    auto link = run(false, local_entry(folder / "src" / "link"), local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Failed>(link)) << debug_text(link);
    EXPECT_EQ(std::get<Failed>(link).error.message, "'link' is not a regular file or directory.");

    // Local listings put special files last: the two files before the pipe are copied, then it stops.
    fs::create_directory(folder / "mixed");
    write("mixed/1", "one");
    write("mixed/2", "two");
    ASSERT_EQ(::mkfifo((folder / "mixed" / "3-pipe").c_str(), 0600), 0);
    auto mixed = run(false, local_entry(folder / "mixed"), local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Failed>(mixed)) << debug_text(mixed);
    EXPECT_EQ(std::get<Failed>(mixed).error.message, "'3-pipe' is not a regular file or directory.");
    // The two files are counted, but not the folder mixed, as a folder is complete only after
    // everything in it.
    EXPECT_EQ(std::get<Failed>(mixed).completed_items.size(), 2u);
    EXPECT_EQ(slurp(folder / "dst" / "mixed" / "2"), "two");
    EXPECT_FALSE(fs::exists(folder / "dst" / "mixed" / "3-pipe"));

    // A device that names an item "../x" never reaches the host or the folder above.
    auto machine = std::make_shared<MemoryProvider>("mem");
    machine->add_file("/x", "escape");
    router.register_provider(machine);
    Entry odd = router.list(machine->location("/").id)->front();
    // Joined to the destination this name would lead to dst/../x, that is, to x in the temporary
    // folder, which is why the last check looks there.
    odd.host_name = "../x";
    const std::size_t asked = host.asked().size();
    auto escaped = run(false, odd, local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Failed>(escaped)) << debug_text(escaped);
    EXPECT_EQ(std::get<Failed>(escaped).error.kind, ProviderErrorKind::InvalidInput);
    EXPECT_EQ(host.asked().size(), asked);
    EXPECT_FALSE(fs::exists(folder / "x"));
}

TEST_F(TransferTest, AnExistingNameIsNeverOverwritten) {
    write("dst/a.txt", "keep me");
    auto state = run(false, local_entry(folder / "src" / "a.txt"), local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Failed>(state)) << debug_text(state);
    EXPECT_EQ(std::get<Failed>(state).error,
              (ProviderError{ProviderErrorKind::Conflict, "'a.txt' already exists at the destination."}));
    EXPECT_EQ(slurp(folder / "dst" / "a.txt"), "keep me");
}

// A tree of many small files, copied several at once, is reported exactly as one copied item by item:
// approvals asked and leases released in the source's order, one progress call per file with bytes,
// completed items in order with each folder after what it holds.
class ManySmallFilesTest : public TransferTest {
  protected:
    // Replaces the base SetUp without calling it, so there is no src tree here, and dst has to be
    // made again. Files are dealt out to three folders by number modulo 3, and those divisible by
    // 7 are empty: 43 of the 300, which leaves 257 with bytes.
    void SetUp() override {
        for (int folder_number = 0; folder_number < 3; ++folder_number) {
            fs::create_directories(folder / "many" / ("d" + std::to_string(folder_number)));
        }
        for (int i = 0; i < 300; ++i) {
            write(file_name(i), std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : 100 + i), 'a' + i % 26));
        }
        fs::create_directories(folder / "dst");
    }
    static std::string file_name(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/d%d/f%03d", i % 3, i);
        return name;
    }
    // The source's items in the order the copy takes them: each folder's listing, folders entered in place.
    std::vector<fs::path> source_order(const fs::path& root) const {
        std::vector<fs::path> order{root};
        auto listed = router.list(local(root).id);
        EXPECT_TRUE(listed);
        for (const Entry& item : *listed) {
            if (item.kind == EntryKind::Directory) {
                auto inner = source_order(root / item.host_name);
                order.insert(order.end(), inner.begin(), inner.end());
            } else {
                order.push_back(root / item.host_name);
            }
        }
        return order;
    }
    OperationState copy_with(
        ApprovingHost& approving, ProgressCallback progress = [](std::uint64_t) { return true; }) {
        return transfer_guarded(router, false, local_entry(folder / "many"), local(folder / "dst"), progress,
                                approving.gate(), cancel);
    }
    // Every completed item is at the destination, and nothing else is: no temporary, no partial file.
    void expect_only_whole_files(const std::vector<EntryId>& completed) {
        for (const EntryId& id : completed) {
            EXPECT_TRUE(fs::exists(id.opaque)) << id.opaque;
        }
        for (const auto& item : fs::recursive_directory_iterator(folder / "dst")) {
            const fs::path original = folder.path() / fs::relative(item.path(), folder / "dst");
            ASSERT_TRUE(fs::exists(original)) << item.path();
            if (item.is_regular_file()) {
                EXPECT_EQ(slurp(item.path()), slurp(original)) << item.path();
            }
        }
    }
};

TEST_F(ManySmallFilesTest, ReportsEveryItemInTheSourcesOrder) {
    std::vector<std::uint64_t> seen;
    ApprovingHost approving;
    auto state = copy_with(approving, [&](std::uint64_t bytes) {
        seen.push_back(bytes);
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<Completed>(state)) << debug_text(state);
    expect_same_tree(folder / "many", folder / "dst" / "many");

    const auto order = source_order(folder / "many");
    const auto asked = approving.asked();
    ASSERT_EQ(asked.size(), order.size());
    const auto released = approving.all_released();
    ASSERT_EQ(released.size(), order.size());
    // Compares position by position, so an approval or release that overtakes another fails even
    // when the whole set is right.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const fs::path arrived = folder / "dst" / fs::relative(order[i], folder.path());
        EXPECT_EQ(asked[i].target, arrived);
        EXPECT_EQ(released[i].created, std::vector<fs::path>{arrived});
    }
    std::uint64_t total = 0;
    std::size_t with_bytes = 0;
    for (int i = 0; i < 300; ++i) {
        const auto size = fs::file_size(folder / file_name(i));
        total += size;
        with_bytes += size > 0 ? 1 : 0;
    }
    // Each file is smaller than a chunk, so one with bytes gives exactly one call. Sorted values
    // ending in the total show that the sum is kept in one sequence although several files are
    // copied at once.
    EXPECT_EQ(seen.size(), with_bytes);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), total);
}

// A file in the middle of the tree fails, either because it disappears or because the host refuses
// it. Files after it may already have been copied by then, so the test does not forbid them, but
// requires them to be whole and listed as completed.
TEST_F(ManySmallFilesTest, TheFirstFailureInOrderEndsTheCopy) {
    struct Case {
        const char* what;
        bool refuse; // the host refuses the file's approval; else the file goes away before its turn
        std::string message;
    };
    // 151 and 148 both leave 1 when divided by 3, so they are neighbours in d1. Neither is
    // divisible by 7, so both hold bytes.
    const fs::path victim = folder / file_name(151);
    const std::vector<Case> cases{
        {"a file that goes away", false, "Could not copy 'f151': it is no longer at the source."},
        {"a refused file", true, "not this one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "dst" / "many");
        // Brings back the file that the first case deletes, and does so before the order is read,
        // so the victim is in the list where the loop below stops.
        write(file_name(151), "back");
        // The file goes away while the one before it in its folder (f148) waits for its approval.
        ApprovingHost approving([&](const FilesystemOperation& operation) -> std::optional<std::string> {
            if (c.refuse && operation.source == victim) {
                return "not this one";
            }
            if (!c.refuse && operation.source == folder / file_name(148)) {
                fs::remove(victim);
            }
            return std::nullopt;
        });
        const auto order = source_order(folder / "many");
        auto state = copy_with(approving);
        ASSERT_TRUE(std::holds_alternative<Failed>(state)) << debug_text(state);
        const auto& failed = std::get<Failed>(state);
        EXPECT_NE(failed.error.message.find(c.message), std::string::npos) << failed.error.message;
        // Everything before the file is there, whole; the file is not; whatever was copied after it is
        // whole and counted.
        for (const fs::path& item : order) {
            if (item.filename() == "f151") {
                break;
            }
            EXPECT_TRUE(fs::exists(folder / "dst" / fs::relative(item, folder.path()))) << item;
        }
        EXPECT_FALSE(fs::exists(folder / "dst" / "many" / "d1" / "f151"));
        expect_only_whole_files(failed.completed_items);
        approving.all_released();
    }
}

TEST_F(ManySmallFilesTest, CancellingLeavesOnlyWholeFiles) {
    ApprovingHost approving;
    int calls = 0;
    auto state = copy_with(approving, [&](std::uint64_t) {
        // Raises the shared flag and returns false in the same call, so the copy is told to stop
        // in both ways. The count of exactly 40 afterwards shows that no further progress is
        // reported once it has been cancelled.
        if (++calls == 40) {
            cancel->store(true);
        }
        return !cancel->load();
    });
    ASSERT_TRUE(std::holds_alternative<Cancelled>(state)) << debug_text(state);
    EXPECT_FALSE(std::get<Cancelled>(state).partial);
    EXPECT_EQ(calls, 40);
    EXPECT_LT(std::get<Cancelled>(state).completed_items.size(), 300u);
    expect_only_whole_files(std::get<Cancelled>(state).completed_items);
    approving.all_released();
}

// Sends a program into a new D64 image and out again, and has outside tools read the image as
// well. Comparing with the round trip alone would miss an error that writing and reading share;
// cc1541 and cbmconvert do not use this code.
TEST_F(TransferTest, IntoADiskImageAndBack) {
    ASSERT_TRUE(router.local()->create_image(local_location_id(folder.path()), "disk.d64", NewImageFormat::D64, "DISK",
                                             "01", false));
    auto inside = router.open_location(local_entry(folder / "disk.d64").id);
    ASSERT_TRUE(inside) << inside.error().message;
    const std::string program = "\x01\x08" + std::string(5000, 'p');
    write("hello.prg", program);
    auto in = run(false, local_entry(folder / "hello.prg"), *inside);
    ASSERT_TRUE(std::holds_alternative<Completed>(in)) << debug_text(in);
    const auto files = disk::cbm::testing::cc1541_listing(folder / "disk.d64").files;
    ASSERT_EQ(files.size(), 1u);
    // The extension is not part of the name in the image: hello.prg becomes the name hello with
    // the type prg.
    EXPECT_EQ(files[0].name, "hello");
    EXPECT_EQ(files[0].type, "prg");

    auto listing = router.list(inside->id);
    ASSERT_TRUE(listing && listing->size() == 1);
    auto out = run(false, listing->front(), local(folder / "dst"));
    ASSERT_TRUE(std::holds_alternative<Completed>(out)) << debug_text(out);
    // The name on the way out comes from the listing, as the entry's host_name is what the copy
    // uses at a local destination.
    EXPECT_EQ(slurp(folder / "dst" / listing->front().host_name), program);
    // cbmconvert's own extraction of the image holds the same bytes.
    fs::create_directory(folder / "extracted");
    auto extract = run_tool({"cbmconvert", "-N", "-d", (folder / "disk.d64").string()}, folder / "extracted");
    ASSERT_EQ(extract.exit_code, 0) << extract.output;
    std::vector<fs::path> extracted(fs::directory_iterator(folder / "extracted"), fs::directory_iterator());
    ASSERT_EQ(extracted.size(), 1u) << extract.output;
    EXPECT_EQ(slurp(extracted[0]), program);
}

} // namespace
} // namespace file_manager::copying
