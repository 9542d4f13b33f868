/*
 * Checks that files, folders and links land in the desktop Trash and that refused paths stay where
 * they are. The fixture gives each test a private Trash and a working folder. After a move the
 * tests look at the Trash folder itself and also ask trash-cli, an independent program, which
 * original paths it sees.
 */
#include <core/platform/trash.hpp>
#include <core/process.hpp>

#include "support/temp_dir.hpp"

#include <test_support/data_home.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs trash-cli's lister against the private Trash.
std::string trash_list(const fs::path& data_home) {
    // The program is pointed at the private data folder through XDG_DATA_HOME, so it lists that
    // Trash and not the user's own. If it cannot be started, the returned text contains no path
    // and the checks print the reason.
    core::process::Command c{.program = "trash-list", .timeout = std::chrono::seconds(30)};
    c.env["XDG_DATA_HOME"] = data_home.string();
    auto out = core::process::run(c);
    return out ? out->out : "trash-list failed: " + out.error().message;
}

class TrashTest : public ::testing::Test {
  protected:
    // The Trash of the process's private data folder, emptied for each test.
    fs::path data = ::test_support::trash_data_home();
    core::testing::TempDir work;
};

TEST_F(TrashTest, MovesFilesAndFoldersIntoTheTrash) {
    auto file = work.path() / "notes.txt";
    std::ofstream(file) << "x";
    auto folder = work.path() / "stuff";
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "a.asm") << "rts";

    ASSERT_TRUE(core::platform::trash_path(file));
    // The folder goes through delete_path and the file through trash_path; both have to end up in
    // the Trash, the folder with its contents.
    ASSERT_TRUE(core::platform::delete_path(folder));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "stuff" / "inner" / "a.asm"));
    // The listing shows original locations, which come from the record kept beside each trashed
    // item. Finding them proves that the record was written in a form other programs can read.
    std::string listed = trash_list(data);
    EXPECT_NE(listed.find(file.string()), std::string::npos) << listed;
    EXPECT_NE(listed.find(folder.string()), std::string::npos) << listed;
}

TEST_F(TrashTest, DanglingLinksGoToTheTrashMissingPathsDoNot) {
    auto link = work.path() / "dangling";
    fs::create_symlink(work.path() / "nowhere", link);
    ASSERT_TRUE(core::platform::delete_path(link));
    // is_symlink looks at the link itself. exists would follow it to the missing target and report
    // false even if the link were still there.
    EXPECT_FALSE(fs::is_symlink(link));

    // A path with nothing behind it is an error and not a silent success, so a caller learns that
    // nothing was moved.
    auto missing = core::platform::delete_path(work.path() / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST_F(TrashTest, RefusesPathsThatAreNotUtf8) {
    // The byte e9 announces a three-byte UTF-8 character, but the name ends there. Linux allows
    // nearly any bytes in file names, so the file can exist although its name is not valid text.
    auto odd = work.path() / "caf\xe9";
    std::ofstream(odd) << "x";
    auto result = core::platform::trash_path(odd);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "path is not valid UTF-8");
    // The refusal has to come before anything is moved.
    EXPECT_TRUE(fs::exists(odd));
}

} // namespace

namespace {

TEST_F(TrashTest, SystemMountsWithoutATrashReportUnsupported) {
    // GIO refuses to trash on system-internal mounts such as /dev/shm; callers must tell this apart.
    const core::testing::TempDir folder{"/dev/shm"};
    // The folder is made below /dev/shm because the kind of mount the file lies on decides the
    // outcome.
    auto file = folder.path() / "scratch";
    std::ofstream(file) << "x";
    auto result = core::platform::trash_path(file);
    const bool kept = fs::exists(file);
    ASSERT_FALSE(result);
    // The kind is compared rather than the message, because it is what a caller can branch on. The
    // file must still be there, so that the caller can choose another way.
    EXPECT_EQ(result.error().kind, core::platform::TrashError::Kind::Unsupported) << result.error().message;
    EXPECT_TRUE(kept);
}

} // namespace
