// Transfers through the queue against real peers: the FTP stand-in of the C64 Ultimate (pyftpdlib),
// Amiga images checked against unadf, and a destination that runs out of room (a small tmpfs).

#include <file_manager/ultimate/ultimate_provider.hpp>

#include "ftp_device.hpp"
#include "queue_fixture.hpp"
#include "reading.hpp"

#include <gtest/gtest.h>

namespace file_manager::queue {
namespace {

using disk::cbm::testing::run_tool;
using test_support::slurp;

// diff -r exits with 0 only when both trees hold the same names and the same bytes, so a missing
// empty folder counts as a difference too. Its output goes into the failure message and names what
// differs.
void expect_same_tree(const fs::path& a, const fs::path& b) {
    auto diff = run_tool({"diff", "-r", a.string(), b.string()}, a.parent_path());
    EXPECT_EQ(diff.exit_code, 0) << diff.output;
}

class TransferPeersTest : public TransferQueueTest {
  protected:
    // Puts a file at each of three depths, with sizes of 70000 bytes (just over 64 KiB, which is
    // 65536), three bytes and none. The folders come first because an ofstream does not create its
    // parents.
    void make_tree(const fs::path& root) {
        fs::create_directories(root / "sub" / "deeper");
        std::ofstream(root / "a.prg") << std::string(70000, 'a');
        std::ofstream(root / "sub" / "b.seq") << "bee";
        // Opening the stream is enough to create the file; nothing is written, so it stays at zero
        // bytes.
        std::ofstream(root / "sub" / "deeper" / "empty");
    }
};

TEST_F(TransferPeersTest, ToTheUltimateAndBackOverFtp) {
    test_support::FtpDevice device(folder.path());
    ASSERT_NE(device.port(), 0);
    // The destination folder has to exist on the device before the job, which only adds "tree"
    // inside it.
    fs::create_directories(device.root() / "Usb0");
    auto connected = UltimateProvider::connect("127.0.0.1", device.port(), std::nullopt);
    ASSERT_TRUE(connected) << connected.error().message;
    router->register_provider(*connected);
    const Location usb = (*connected)->location("/Usb0");

    make_tree(folder / "src" / "tree");
    queue.enqueue({local_entry("tree")}, usb, 0, false);
    auto up = next_outcome();
    ASSERT_TRUE(up.result) << up.result.error().message;
    EXPECT_EQ(*up.result, "Copied 'tree' to 'Usb0'.");
    expect_same_tree(folder / "src" / "tree", device.root() / "Usb0" / "tree");
    EXPECT_TRUE(up.changes.created.empty()) << "a machine's paths are not the host's";

    // Back, as a move: the copy lands locally, then exactly the copied originals go.
    const auto listing = router->list(usb.id);
    // Exactly one entry means the upload left nothing beside the tree, and front() below is then
    // surely that tree.
    ASSERT_TRUE(listing && listing->size() == 1);
    // The final true makes this a move. The first job was a copy, so src/tree is still there to
    // compare the returned tree with.
    queue.enqueue({listing->front()}, local(folder / "dst"), 1, true);
    auto down = next_outcome();
    ASSERT_TRUE(down.result) << down.result.error().message;
    EXPECT_EQ(*down.result, "Moved 'tree' to 'dst'.");
    expect_same_tree(folder / "src" / "tree", folder / "dst" / "tree");
    EXPECT_FALSE(fs::exists(device.root() / "Usb0" / "tree"));
    EXPECT_EQ(down.changes.created, std::vector<fs::path>{folder / "dst" / "tree"});
}

TEST_F(TransferPeersTest, OutOfAnAmigaImageEqualToUnadf) {
    const fs::path image = folder / "games.adf";
    auto made = run_tool(
        {"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/make_adf.py", "adf", image.string(), "ffs"},
        folder.path());
    ASSERT_EQ(made.exit_code, 0) << made.output;
    fs::create_directory(folder / "unadf");
    // unadf unpacks the same image independently, which gives the reference the queue's copies are
    // compared with.
    auto extracted = run_tool({"unadf", image.string(), "-d", (folder / "unadf").string()}, folder.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.output;

    // The image is first looked up as an ordinary local file; opening that entry yields the
    // location of the root folder inside it.
    auto root = router->open_location(LocalProvider::entry(local_location_id(folder.path()), image)->id);
    ASSERT_TRUE(root) << root.error().message;
    auto entries = router->list(root->id);
    ASSERT_TRUE(entries);
    std::vector<Entry> files;
    for (const Entry& entry : *entries) {
        if (entry.kind == EntryKind::File && entry.name != "biglink") {
            files.push_back(entry);
        }
    }
    // The comparison loop below would pass on an empty list, so a minimum number of files is
    // required first.
    ASSERT_GE(files.size(), 5u);
    queue.enqueue(files, local(folder / "dst"), 0, false);
    auto outcome = next_outcome();
    ASSERT_TRUE(outcome.result) << outcome.result.error().message;
    // The two sides may spell a name differently: the queue's copy is looked up under host_name,
    // the one from unadf under the name in the image.
    for (const Entry& file : files) {
        auto cmp =
            run_tool({"cmp", (folder / "dst" / file.host_name).string(), (folder / "unadf" / file.name).string()},
                     folder.path());
        EXPECT_EQ(cmp.exit_code, 0) << file.name << ": " << cmp.output;
    }

    // A folder of the image, and a move out of it refused: the image is read-only here.
    for (const Entry& entry : *entries) {
        if (entry.name == "Devs") {
            auto devs = router->open_location(entry.id);
            ASSERT_TRUE(devs);
            const auto inner = router->list(devs->id);
            ASSERT_TRUE(inner);
            for (const Entry& child : *inner) {
                if (child.name == "S") {
                    queue.enqueue({child}, local(folder / "dst"), 0, false);
                    auto copied = next_outcome();
                    ASSERT_TRUE(copied.result) << copied.result.error().message;
                    expect_same_tree(folder / "unadf" / "Devs" / "S", folder / "dst" / "S");
                    // The move goes to src because dst already holds "S" from the copy just made,
                    // and a name clash there would raise a question instead of testing the
                    // refusal.
                    queue.enqueue({child}, local(folder / "src"), 0, true);
                    auto refused = next_outcome();
                    ASSERT_FALSE(refused.result);
                    EXPECT_EQ(refused.result.error().message, "'Devs' is read-only; copy it instead of moving it.");
                }
            }
        }
    }
}

// A tmpfs of 256 KiB, mounted for the test and unmounted after it.
class SmallDisk {
  public:
    // ASSERT macros cannot be used in a constructor, so the result is kept in ok_ and the test
    // body asserts it before going on.
    explicit SmallDisk(const fs::path& point) : point_(point) {
        fs::create_directories(point_);
        auto mounted =
            run_tool({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", point_.string()}, point_.parent_path());
        EXPECT_EQ(mounted.exit_code, 0) << "a small tmpfs needs mount rights: " << mounted.output;
        ok_ = mounted.exit_code == 0;
    }
    // Unmounts only what was mounted. As a local of the test body the object is destroyed before
    // the fixture, so the mount is taken down ahead of the fixture's own clean-up.
    ~SmallDisk() {
        if (ok_) {
            run_tool({"umount", point_.string()}, point_.parent_path());
        }
    }
    bool ok() const { return ok_; }

  private:
    fs::path point_;
    bool ok_ = false;
};

TEST_F(TransferPeersTest, AFullDestinationLosesNothing) {
    SmallDisk disk(folder / "small");
    ASSERT_TRUE(disk.ok());
    // 1 << 20 is 1048576 bytes, four times the 256 KiB of the tmpfs, so the copy must run out of
    // room however little else is stored there.
    write("src/big", std::string(1 << 20, 'b'));
    std::ofstream(folder / "small" / "big") << "the old one";

    queue.enqueue({local_entry("big")}, local(folder / "small"), 0, false);
    ASSERT_TRUE(next_prompt().replace_offered);
    queue.resolve_conflict(operation::Replace{});
    auto outcome = next_outcome();
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().message, "Could not copy 'big': No space left on device");
    EXPECT_EQ(slurp(folder / "small" / "big"), "the old one");
    // The one entry that may remain is the old "big"; a second would be a leftover of the failed
    // replacement.
    std::vector<fs::path> left(fs::directory_iterator(folder / "small"), fs::directory_iterator());
    EXPECT_EQ(left.size(), 1u) << "no temporary file stays behind";

    // A move that cannot be completed keeps its source.
    fs::remove(folder / "small" / "big");
    // With the old file gone no question is asked. The tmpfs is a file system of its own, so the
    // move cannot be a plain rename: it has to copy the bytes first, and that copy fails.
    queue.enqueue({local_entry("big")}, local(folder / "small"), 0, true);
    auto moved = next_outcome();
    ASSERT_FALSE(moved.result);
    EXPECT_EQ(slurp(folder / "src" / "big"), std::string(1 << 20, 'b'));
    EXPECT_TRUE(fs::is_empty(folder / "small"));
}

} // namespace
} // namespace file_manager::queue
