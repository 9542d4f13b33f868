#include "temp_folder.hpp"

#include <studio/project/fs_ops.hpp>

#include <gtest/gtest.h>

#include "project/rename_no_replace.hpp"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace studio::project::fs_ops {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(FsOpsNames, RulesAreCheckedInOrder) {
    const struct {
        std::string name;
        std::string sentence; // empty: accepted
    } cases[] = {
        {"", "Name cannot be empty"},
        {"   ", "Name cannot be empty"},
        {"\xE2\x80\x83", "Name cannot be empty"}, // em space
        {" a", "Name cannot start or end with a space"},
        {"a\t", "Name cannot start or end with a space"},
        {"a\xC2\xA0", "Name cannot start or end with a space"}, // no-break space
        {"a/b", "Name cannot contain a path separator"},
        {"a\\b", "Name cannot contain a path separator"},
        {".", "That is not a name"},
        {"..", "That is not a name"},
        {std::string("a\0b", 3), "Name cannot contain a null byte"},
        {"...", ""},
        {"main.asm", ""},
        {"a b", ""},
        {"\xC3\xA9t\xC3\xA9", ""},
    };
    for (const auto& c : cases) {
        const auto result = validate_name(c.name);
        if (c.sentence.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().kind, FsOpError::Kind::Name);
            EXPECT_EQ(result.error().text(), c.sentence) << c.name;
        }
    }
}

TEST(FsOpsPaths, NormalizeIsLexical) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/./b", "/a/b"}, {"/a/b/../c", "/a/c"}, {"../a", "a"}, {"/../a", "/a"},        {"a/..", ""},
        {"a//b/", "a/b"},   {"./a/b", "a/b"},      {"/", "/"},    {"/a/b/../../..", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize(c.in), fs::path(c.out)) << c.in;
}

TEST(FsOpsPaths, WithinAndIsRootCompareComponents) {
    EXPECT_TRUE(within("/p", "/p"));
    EXPECT_TRUE(within("/p", "/p/a/b"));
    EXPECT_TRUE(within("/p/", "/p/x/../a"));
    EXPECT_FALSE(within("/p", "/pa"));
    EXPECT_FALSE(within("/p", "/p/../q"));
    EXPECT_TRUE(is_root("/p/a/..", "/p"));
    EXPECT_TRUE(is_root("/p/./", "/p"));
    EXPECT_FALSE(is_root("/p/a", "/p"));
}

TEST(FsOpsErrors, ExistsNamesTheLastComponent) {
    EXPECT_EQ(FsOpError::exists("/p/main.asm").text(), "\"main.asm\" already exists");
    EXPECT_EQ(FsOpError::exists("/").text(), "That already exists");
}

class FsOpsOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root() / "src" / "deep");
        fs::create_directories(root() / "lib");
        write_file(root() / "src" / "main.asm", "main");
        write_file(root() / "notes.txt", "notes");
        fs::create_directories(outside());
        write_file(outside() / "secret.txt", "secret");
    }
    fs::path root() const { return temp / "project"; }
    fs::path outside() const { return temp / "elsewhere"; }

    TempFolder temp;
};

TEST_F(FsOpsOnDisk, DestinationRefusesTakenNamesAndLeavingTheRoot) {
    EXPECT_EQ(destination(root() / "src", "new.asm", root()).value(), root() / "src" / "new.asm");
    EXPECT_EQ(destination(root() / "src", "main.asm", root()).error().text(), "\"main.asm\" already exists");
    EXPECT_EQ(destination(root() / "src", "a/b", root()).error().text(), "Name cannot contain a path separator");
    EXPECT_EQ(destination(root() / "..", "x", root()).error().kind, FsOpError::Kind::Outside);
    // A dangling link is an item too: creating over it is refused.
    fs::create_symlink(root() / "gone", root() / "dangling");
    EXPECT_EQ(destination(root(), "dangling", root()).error().kind, FsOpError::Kind::Exists);
}

TEST_F(FsOpsOnDisk, RenameKeepsTheItemInItsFolder) {
    EXPECT_EQ(rename(root() / "notes.txt", "todo.txt", root()).value(), root() / "todo.txt");
    EXPECT_EQ(read_file(root() / "todo.txt"), "notes");
    EXPECT_FALSE(fs::exists(root() / "notes.txt"));

    // Its own name: nothing happens, not even a look at the disk.
    EXPECT_EQ(rename(root() / "missing.txt", "missing.txt", root()).value(), root() / "missing.txt");

    EXPECT_EQ(rename(root() / "todo.txt", "src", root()).error().text(), "\"src\" already exists");
    EXPECT_EQ(rename(root(), "other", root()).error().text(), "That is the project folder itself");
    EXPECT_EQ(rename(root() / "src" / "..", "x", root()).error().kind, FsOpError::Kind::Root);
    EXPECT_EQ(rename(root() / "gone.txt", "x.txt", root()).error().kind, FsOpError::Kind::Io);
}

TEST_F(FsOpsOnDisk, MoveIntoRefusesItselfAndItsDescendants) {
    EXPECT_EQ(move_into(root() / "src", root() / "src", root()).error().text(), "A folder cannot be moved into itself");
    EXPECT_EQ(move_into(root() / "src", root() / "src" / "deep", root()).error().kind, FsOpError::Kind::IntoItself);
    EXPECT_EQ(move_into(root(), root() / "lib", root()).error().kind, FsOpError::Kind::Root);
    EXPECT_EQ(move_into(root() / "notes.txt", outside(), root()).error().text(), "That would leave the project folder");

    // Dropped onto the folder it is already in: unchanged.
    EXPECT_EQ(move_into(root() / "src" / "main.asm", root() / "src", root()).value(), root() / "src" / "main.asm");

    EXPECT_EQ(move_into(root() / "src", root() / "lib", root()).value(), root() / "lib" / "src");
    EXPECT_EQ(read_file(root() / "lib" / "src" / "main.asm"), "main");
}

TEST_F(FsOpsOnDisk, MoveNeverReplacesAnExistingItem) {
    write_file(root() / "lib" / "notes.txt", "other notes");
    EXPECT_EQ(move_into(root() / "notes.txt", root() / "lib", root()).error().text(), "\"notes.txt\" already exists");
    EXPECT_EQ(read_file(root() / "lib" / "notes.txt"), "other notes");
    EXPECT_EQ(read_file(root() / "notes.txt"), "notes");
}

TEST_F(FsOpsOnDisk, SymbolicLinksCannotCarryAnOperationOutOfTheRoot) {
    fs::create_directory_symlink(outside(), root() / "escape");

    EXPECT_EQ(destination(root() / "escape", "new.txt", root()).error().kind, FsOpError::Kind::Outside);
    EXPECT_EQ(move_into(root() / "notes.txt", root() / "escape", root()).error().kind, FsOpError::Kind::Outside);
    EXPECT_EQ(rename(root() / "escape" / "secret.txt", "taken.txt", root()).error().kind, FsOpError::Kind::Outside);
    EXPECT_EQ(move_into(root() / "escape" / "secret.txt", root() / "lib", root()).error().kind,
              FsOpError::Kind::Outside);
    EXPECT_EQ(read_file(outside() / "secret.txt"), "secret");
    EXPECT_TRUE(fs::exists(root() / "notes.txt"));

    // The link itself lives in the root: renaming it renames the link, not what it points at.
    EXPECT_EQ(rename(root() / "escape", "door", root()).value(), root() / "door");
    EXPECT_TRUE(fs::is_symlink(root() / "door"));
    EXPECT_EQ(read_file(outside() / "secret.txt"), "secret");
}

TEST_F(FsOpsOnDisk, MoveThroughALinkIntoItsOwnSubfolderIsRefused) {
    fs::create_directory_symlink(root() / "src" / "deep", root() / "lib" / "shortcut");
    EXPECT_EQ(move_into(root() / "src", root() / "lib" / "shortcut", root()).error().kind, FsOpError::Kind::IntoItself);
    EXPECT_TRUE(fs::exists(root() / "src" / "main.asm"));
}

TEST_F(FsOpsOnDisk, TheFinalRenameNeverReplaces) {
    write_file(root() / "lib" / "taken.txt", "already here");
    write_file(root() / "mine.txt", "mine");
    EXPECT_EQ(rename_no_replace(root() / "mine.txt", root() / "lib" / "taken.txt"), std::errc::file_exists);
    EXPECT_EQ(read_file(root() / "lib" / "taken.txt"), "already here");
    EXPECT_EQ(read_file(root() / "mine.txt"), "mine");
}

// An item that appears after the existence check and before the rename must survive. A rival creates
// the target exclusively while the move runs: exactly one of the two may win, and the winner's bytes
// are what the target holds.
TEST_F(FsOpsOnDisk, AnItemAppearingBeforeTheRenameIsNeverReplaced) {
    for (int round = 0; round < 300; ++round) {
        const std::string name = "item-" + std::to_string(round);
        write_file(root() / name, "moved");
        std::atomic<bool> go{false};
        bool rival_created = false;
        std::thread rival([&] {
            while (!go.load()) {
            }
            const int fd = ::open((root() / "lib" / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                rival_created = ::write(fd, "rival", 5) == 5;
                ::close(fd);
            }
        });
        go.store(true);
        const auto moved = move_into(root() / name, root() / "lib", root());
        rival.join();
        ASSERT_NE(moved.has_value(), rival_created) << name;
        EXPECT_EQ(read_file(root() / "lib" / name), moved ? "moved" : "rival");
        if (!moved) {
            EXPECT_EQ(moved.error().kind, FsOpError::Kind::Exists) << moved.error().text();
            EXPECT_EQ(read_file(root() / name), "moved");
        }
    }
}

} // namespace
} // namespace studio::project::fs_ops
