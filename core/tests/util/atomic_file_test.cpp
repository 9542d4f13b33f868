/*
 * Exercises writing, copying and renaming files so that a target holds either its old bytes or its
 * complete new ones. The write and copy tests share one pattern: act on a path inside a fresh
 * temporary folder, read the target back, then count the folder's entries so that a leftover
 * temporary shows up as an extra one. Failures are provoked with real file system conditions, such
 * as a directory in the way, a file-size limit, planted links or a FIFO, and the result is checked
 * along with what stayed on disk.
 */
#include <core/atomic_file.hpp>

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// Gives an empty string for a path that cannot be opened, so a missing file and an empty one look
// the same here.
std::string file_contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts direct children only, with links as entries of their own; what lies inside a subfolder
// does not add to the number.
std::size_t entries(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

TEST(AtomicFile, ReplacesContentAndLeavesNothingBehind) {
    core::testing::TempDir dir;
    auto target = dir.path() / "config.json";
    ASSERT_TRUE(core::write_file_atomically(target, "first, longer content"));
    // The second text is shorter than the first, so overwriting in place without truncating would
    // leave the tail of the first visible.
    ASSERT_TRUE(core::write_file_atomically(target, "second"));
    EXPECT_EQ(file_contents(target), "second");
    EXPECT_EQ(entries(dir.path()), 1u);
    // This name depends only on the target and the process id, so two threads of one process get
    // the same one; unique_temp_path_for gives a new name at each call.
    EXPECT_EQ(core::temp_path_for(target).filename().string(), "config.json.tmp-" + std::to_string(::getpid()));
}

// Threads writing one target at once each go through a temporary of their own; every write lands whole.
TEST(AtomicFile, UniqueTemporariesLetThreadsWriteOneTargetAtOnce) {
    core::testing::TempDir dir;
    auto target = dir.path() / "setup.json";
    EXPECT_NE(core::unique_temp_path_for(target), core::unique_temp_path_for(target));
    // The temporary sits beside its target because a rename cannot cross from one file system to
    // another.
    EXPECT_EQ(core::unique_temp_path_for(target).parent_path(), dir.path());
    std::vector<std::thread> writers;
    for (char c : std::string("abcd")) {
        // The letter is captured by value because the loop variable changes while the thread runs;
        // the target can go by reference because the threads are joined before it leaves scope.
        writers.emplace_back([&, c] {
            const std::string content(100000, c);
            for (int i = 0; i < 20; ++i)
                EXPECT_TRUE(core::write_file_atomically(target, content, core::unique_temp_path_for(target)));
        });
    }
    for (auto& w : writers)
        w.join();
    const std::string last = file_contents(target);
    ASSERT_EQ(last.size(), 100000u);
    // Each writer repeats a single letter, so a second letter anywhere would mean that two writes
    // had mingled.
    EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos) << "a write was mixed with another";
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A regular file cannot be renamed over a directory, so the write gets as far as its last step and
// fails there. The single entry left is the directory itself, which shows that the temporary was
// cleaned up.
TEST(AtomicFile, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    core::testing::TempDir dir;
    auto target = dir.path() / "taken";
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside") << "keep";
    auto result = core::write_file_atomically(target, "new");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(file_contents(target / "inside"), "keep");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, FullDiskKeepsTheOldFile) {
    core::testing::TempDir dir;
    auto target = dir.path() / "settings.json";
    ASSERT_TRUE(core::write_file_atomically(target, "old"));
    // A file-size limit makes writes fail as a full disk would; done in a child so the limit stays there.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Going over the size limit raises SIGXFSZ, which by default kills the process; when it is
        // ignored, the write fails with EFBIG instead and the error can be inspected.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The content is 1 MiB against a limit of 1024 bytes, so it cannot fit. The child reports
        // through its exit code and leaves with _exit, which skips the destructors and exit
        // handlers it shares with the parent.
        auto r = core::write_file_atomically(target, std::string(1 << 20, 'x'));
        ::_exit(!r && r.error().code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status of its own, so a normal exit is required
    // before the code is looked at.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(file_contents(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A link planted where a writer's temporary would go is never written through: the temporary is
// created exclusively under a name no other writer uses, and the victim keeps its bytes.
TEST(AtomicFile, PlantedLinksAtTemporaryNamesAreNeverFollowed) {
    core::testing::TempDir dir;
    auto target = dir.path() / "settings.json";
    auto victim = dir.path() / "victim";
    std::ofstream(victim) << "precious";
    // Asking for one name reveals the current number: the digits after the last dash are n, and
    // the text before them is the same for the names planted below.
    const std::string next = core::unique_temp_path_for(target).filename().string();
    const std::string prefix = next.substr(0, next.rfind('-') + 1);
    const std::uint64_t n = std::stoull(next.substr(prefix.size()));
    std::filesystem::create_symlink(victim, core::temp_path_for(target));
    // Plants 39 links, from n + 1 to n + 39. With n = 7 that is 8 to 46, the numbers that the next
    // writes would come to first.
    for (std::uint64_t k = n + 1; k < n + 40; ++k) {
        std::filesystem::create_symlink(victim, dir.path() / (prefix + std::to_string(k)));
    }
    ASSERT_TRUE(core::write_file_atomically(target, "mine"));
    // Here the caller hands over a name that is already taken by a link; the write must still
    // succeed, and the link must still be there afterwards.
    ASSERT_TRUE(core::write_file_atomically(target, "given", core::temp_path_for(target)));
    EXPECT_EQ(file_contents(target), "given");
    EXPECT_EQ(file_contents(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(core::temp_path_for(target)));
    // The two files are the target and the victim; the forty links are the one at the plain
    // temporary name and the 39 numbered ones.
    EXPECT_EQ(entries(dir.path()), 2u + 40u);
}

// Two threads saving one file with the plain call: each save lands whole, never a mix of both texts.
TEST(AtomicFile, ThreadsSavingOneFileNeverMixTheirTexts) {
    // Unlike the test with unique temporaries, no temporary path is passed, so the plain call
    // itself has to keep the fifty overlapping saves apart.
    core::testing::TempDir dir;
    auto target = dir.path() / "project.json";
    std::vector<std::thread> writers;
    for (char c : std::string("xy")) {
        writers.emplace_back([&, c] {
            const std::string content(200000, c);
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(core::write_file_atomically(target, content));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    const std::string last = file_contents(target);
    ASSERT_EQ(last.size(), 200000u);
    EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos) << "a save was mixed with another";
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Follows links, so for a link this is the mode of the file it points to. The mask keeps the
// permission bits with set-user-ID, set-group-ID and sticky, and drops the file type; a path that
// cannot be examined gives 0.
mode_t atomic_mode_of(const std::filesystem::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(AtomicFile, OptionsForLinksModesReplacingAndTheTemporarysFolder) {
    core::testing::TempDir dir;
    const auto real = dir.path() / "real.txt";
    const auto link = dir.path() / "link.txt";
    std::ofstream(real) << "old";
    ::chmod(real.c_str(), 0640);
    // The link text is relative and is resolved from the link's own folder, not from the working
    // directory of the test.
    std::filesystem::create_symlink("real.txt", link);

    // Following replaces the file behind the link and leaves the link in place; keep_mode carries
    // 0640 over to the new file.
    core::WriteOptions follow;
    follow.links = core::Links::Follow;
    follow.keep_mode = true;
    ASSERT_TRUE(core::write_file_atomically(link, "followed", follow));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(file_contents(real), "followed");
    EXPECT_EQ(atomic_mode_of(real), 0640u);

    // With default options the link itself is replaced by a regular file. The file it pointed to
    // keeps its bytes, and the mode comes from creation_mode rather than from the old file.
    ASSERT_TRUE(core::write_file_atomically(link, "replaced", core::WriteOptions{}));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(file_contents(real), "followed");
    EXPECT_EQ(atomic_mode_of(link), core::creation_mode(0666));

    // Replace::No refuses an existing target with EEXIST and leaves its content alone, yet still
    // creates a target that is not there.
    core::WriteOptions keep;
    keep.replace = core::Replace::No;
    auto refused = core::write_file_atomically(real, "never", keep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(file_contents(real), "followed");
    ASSERT_TRUE(core::write_file_atomically(dir.path() / "new.txt", "new", keep));
    EXPECT_EQ(file_contents(dir.path() / "new.txt"), "new");

    core::WriteOptions elsewhere;
    elsewhere.temporary_folder = dir.path() / "staging";
    std::filesystem::create_directory(elsewhere.temporary_folder);
    // The generator returns the same name at each call, so once that name is taken no retry can
    // find a free one and the write has to give up with its own message.
    elsewhere.temporary_name = [] { return std::string("fixed.part"); };
    std::ofstream(elsewhere.temporary_folder / "fixed.part") << "taken";
    auto no_name = core::write_file_atomically(dir.path() / "x.txt", "x", elsewhere);
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.error().message, "could not allocate a unique temporary file");
    std::filesystem::remove(elsewhere.temporary_folder / "fixed.part");
    ASSERT_TRUE(core::write_file_atomically(dir.path() / "x.txt", "x", elsewhere));
    EXPECT_EQ(file_contents(dir.path() / "x.txt"), "x");
    // The write went through the staging folder and the finished file was moved out of it, so
    // nothing remains there.
    EXPECT_EQ(entries(elsewhere.temporary_folder), 0u);
}

TEST(AtomicFile, CopiesReplaceWholeAndKeepTheSourcesMode) {
    core::testing::TempDir dir;
    const auto source = dir.path() / "prog";
    const auto target = dir.path() / "deploy" / "prog";
    std::filesystem::create_directory(target.parent_path());
    std::ofstream(source) << std::string(300000, 'p');
    ::chmod(source.c_str(), 0750);
    // A hard link to the old target sees the old bytes: the copy replaced the name, not the content.
    std::ofstream(target) << "old";
    std::filesystem::create_hard_link(target, dir.path() / "old-view");
    ASSERT_TRUE(core::copy_file_atomically(source, target));
    EXPECT_EQ(file_contents(target), std::string(300000, 'p'));
    EXPECT_EQ(file_contents(dir.path() / "old-view"), "old");
    EXPECT_EQ(atomic_mode_of(target), core::creation_mode(0750));
    EXPECT_EQ(entries(target.parent_path()), 1u);

    // Nobody opens the other end of this FIFO, so a copy that waited for a writer would hang the
    // test instead of returning an error.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    auto fifo = core::copy_file_atomically(dir.path() / "fifo", target);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().message, "not a regular file");
    auto missing = core::copy_file_atomically(dir.path() / "missing", target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    // Both failed copies left the deployed file alone in its folder, with no partial temporary
    // beside it.
    EXPECT_EQ(entries(target.parent_path()), 1u);
}

// The result is an error code that converts to false on success, so EXPECT_FALSE marks the renames
// that must work. The steps depend on each other: a is refused at b, moves to c, then replaces b,
// which leaves one file holding "a".
TEST(PlatformRename, NoReplaceLeavesWhatIsThere) {
    core::testing::TempDir dir;
    std::ofstream(dir.path() / "a") << "a";
    std::ofstream(dir.path() / "b") << "b";
    using core::platform::Replace;
    EXPECT_EQ(core::platform::rename_path(dir.path() / "a", dir.path() / "b", Replace::No),
              std::error_code(EEXIST, std::generic_category()));
    EXPECT_EQ(file_contents(dir.path() / "b"), "b");
    EXPECT_FALSE(core::platform::rename_path(dir.path() / "a", dir.path() / "c", Replace::No));
    EXPECT_EQ(file_contents(dir.path() / "c"), "a");
    EXPECT_FALSE(core::platform::rename_path(dir.path() / "c", dir.path() / "b", Replace::Yes));
    EXPECT_EQ(file_contents(dir.path() / "b"), "a");
    EXPECT_EQ(entries(dir.path()), 1u);
}

} // namespace
