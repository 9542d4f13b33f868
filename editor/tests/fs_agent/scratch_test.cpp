/*
 * Tests how scratch folders are named, created, removed and swept, with each test working in a
 * TempFolder of its own. The calls ending in _in take the base folder as an argument, while dir()
 * gets its path from an environment variable that the test sets and clears. make_scratch builds
 * folders of a chosen age, and finished_process supplies the id of a process that has ended.
 */
#include <editor/fs_agent/scratch.hpp>

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// The wait is needed: until its parent collects it, an exited child keeps its id and can still
// look alive.
pid_t finished_process() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string make_scratch(const TempFolder& base, const std::string& name,
                         std::chrono::system_clock::time_point modified) {
    const std::string path = base / name;
    fs::create_directories(path + "/inner");
    std::ofstream(path + "/inner/file") << "x";
    const auto since = modified.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Set last, because creating inner updates the folder's own modification time. The part below
    // a second is kept, since dropping it would push a folder aged exactly stale_age over the
    // limit.
    const timespec times[2] = {{secs.count(), (since - secs).count()}, {secs.count(), (since - secs).count()}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
}

TEST(ScratchFolder, AllocateNamesAFolderForThisProcessAndCreatesNothing) {
    TempFolder base;
    const std::string path = scratch::allocate_in(base.path(), 3);
    EXPECT_EQ(path, base / ("tamlore-editor-fs-" + std::to_string(::getpid()) + "-3"));
    EXPECT_FALSE(fs::exists(path));
}

TEST(ScratchFolder, DirCreatesPrivateFoldersAndRefusesOthers) {
    TempFolder base;
    ::unsetenv("QVL_FS_HELPER_SCRATCH");
    EXPECT_FALSE(scratch::dir());

    // Only the base exists yet, so dir() has to make a and b as well, and the parents must also be
    // closed to group and others.
    const std::string deep = base / "a/b/tamlore-editor-fs-1-1";
    ::setenv("QVL_FS_HELPER_SCRATCH", deep.c_str(), 1);
    const auto made = scratch::dir();
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, deep);
    struct stat status {};
    ASSERT_EQ(::stat(deep.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    ASSERT_EQ(::stat((base / "a").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0U);

    // A link planted where the folder should be is not used.
    const std::string planted = base / "planted";
    ASSERT_EQ(::symlink(base.path().c_str(), planted.c_str()), 0);
    ::setenv("QVL_FS_HELPER_SCRATCH", planted.c_str(), 1);
    EXPECT_FALSE(scratch::dir());
    ::unsetenv("QVL_FS_HELPER_SCRATCH");
}

TEST(ScratchFolder, RemoveOnlyTouchesPrefixedFoldersDirectlyInTheBase) {
    TempFolder base;
    const auto now = std::chrono::system_clock::now();
    // Has the right prefix but sits one level too deep, while the next one sits in the base
    // without the prefix.
    const std::string nested = make_scratch(base, "sub/tamlore-editor-fs-1-1", now);
    const std::string unprefixed = make_scratch(base, "other-1-1", now);
    const std::string ours = make_scratch(base, "tamlore-editor-fs-1-2", now);
    scratch::remove_in(nested, base.path());
    scratch::remove_in(unprefixed, base.path());
    scratch::remove_in(ours, base.path());
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(fs::exists(unprefixed));
    EXPECT_FALSE(fs::exists(ours));
    ::testing::internal::CaptureStderr();
    // Removing a folder that is already gone is not an error and prints nothing.
    scratch::remove_in(ours, base.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ScratchFolder, SweepRemovesFoldersOfGoneProcessesAndStaleOnes) {
    TempFolder base;
    const auto now = std::chrono::system_clock::now();
    const std::string dead = std::to_string(finished_process());
    const std::string own = std::to_string(::getpid());
    const std::string gone = make_scratch(base, "tamlore-editor-fs-" + dead + "-1", now);
    // Process 1 runs as long as the system does, so folders naming it can only go by age. An age
    // of exactly stale_age is kept, one second more is not.
    const std::string exactly_week = make_scratch(base, "tamlore-editor-fs-1-1", now - scratch::stale_age);
    const std::string older =
        make_scratch(base, "tamlore-editor-fs-+1-2", now - scratch::stale_age - std::chrono::seconds(1));
    const std::string own_old =
        make_scratch(base, "tamlore-editor-fs-" + own + "-1", now - std::chrono::hours(24 * 30));
    // With no process id to read in its name the folder stays, even at thirty days.
    const std::string not_a_number = make_scratch(base, "tamlore-editor-fs-abc-1", now - std::chrono::hours(24 * 30));
    const std::string future = make_scratch(base, "tamlore-editor-fs-1-3", now + std::chrono::hours(1));

    scratch::sweep_in(base.path(), now);

    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(exactly_week));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(own_old));
    EXPECT_TRUE(fs::exists(not_a_number));
    EXPECT_TRUE(fs::exists(future));
}

} // namespace
} // namespace editor::fs_agent
