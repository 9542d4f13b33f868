/*
 * Exercises temporary folders and files on the real file system: how taken names are passed over,
 * which permissions result, and when things disappear. Tests that need a parent folder make an
 * owning one first and work inside it, so whatever they leave there goes when that owner is
 * destroyed. Failures are compared with errno values.
 */
#include <core/temp_folder.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads the entry itself without following links, so a link standing where a folder is expected
// cannot pass with its target's mode.
fs::perms permissions(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

TEST(TempFolder, APrivateFolderNeverTakesOverAPlantedName) {
    auto holder = core::temp::Folder::make("tamlore-core-test-");
    ASSERT_TRUE(holder);
    // Starting at 7 makes the names predictable: 7 and 8 are occupied below, so 9 is the first
    // free one.
    std::atomic<std::uint64_t> next{7};
    // Someone else's folder and link stand under the first two names.
    fs::create_directory(holder->file(core::temp::process_name("scratch-", 7)));
    fs::create_directory_symlink("/", holder->file(core::temp::process_name("scratch-", 8)));

    auto made = core::temp::make_private_folder(holder->path(), "scratch-", next);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->filename().native(), "scratch-" + std::to_string(::getpid()) + "-9");
    EXPECT_EQ(permissions(*made), fs::perms::owner_all);
    // Refused names use up their numbers too: 7, 8 and 9 are spent, which leaves 10.
    EXPECT_EQ(next.load(), 10u);

    std::atomic<std::uint64_t> again{7};
    // The limit of 2 tries ends the search after 7 and 8, so the name clash itself is reported.
    auto crowded = core::temp::make_private_folder(holder->path(), "scratch-", again, 2);
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error().code, EEXIST);

    auto nowhere = core::temp::make_private_folder(holder->file("missing"), "scratch-", next);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().code, ENOENT);
    EXPECT_EQ(nowhere.error().tried.parent_path(), holder->file("missing"));
}

TEST(TempFolder, AFolderIsPrivateAndGoesWithEverythingInIt) {
    fs::path kept;
    {
        auto folder = core::temp::Folder::make("tamlore-core-test-");
        ASSERT_TRUE(folder);
        kept = folder->path();
        EXPECT_TRUE(kept.filename().native().starts_with("tamlore-core-test-"));
        EXPECT_EQ(kept.parent_path(), core::temp::system_folder());
        EXPECT_EQ(permissions(kept), fs::perms::owner_all);
        // Nested content means a removal that only handles an empty folder would leave `kept`
        // behind.
        fs::create_directories(folder->file("a/b"));
        // Both objects end with this block, the moved-to one first; the path must survive the move
        // and be gone afterwards.
        core::temp::Folder moved = std::move(*folder);
        EXPECT_EQ(moved.path(), kept);
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolder, AnAnonymousFileHoldsWhatIsWritten) {
    auto file = core::temp::anonymous_file();
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(::write(file->get(), "staged", 6), 6);
    char back[6] = {};
    // Reads from offset 0 explicitly, because the write left the file position at 6, the end of
    // the data.
    ASSERT_EQ(::pread(file->get(), back, sizeof back, 0), 6);
    EXPECT_EQ(std::string_view(back, 6), "staged");
}

} // namespace

namespace {

TEST(TempFolder, ANewFolderIsPrivateAndKeptUntilRemoved) {
    auto holder = core::temp::Folder::make("tamlore-core-test-");
    ASSERT_TRUE(holder);
    auto made = core::temp::new_folder("bench-", holder->path());
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->parent_path(), holder->path());
    EXPECT_TRUE(made->filename().native().starts_with("bench-"));
    EXPECT_EQ(made->filename().native().size(), std::string_view("bench-").size() + 6);
    EXPECT_EQ(permissions(*made), fs::perms::owner_all);
    // A second call with the same prefix must give another folder. Both are plain paths here,
    // cleaned up through `holder`.
    EXPECT_NE(*core::temp::new_folder("bench-", holder->path()), *made);

    auto nowhere = core::temp::new_folder("bench-", holder->file("missing"));
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), ENOENT);
}

} // namespace
