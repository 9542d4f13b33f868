/*
 * Checks how documents reach the disk, both through the direct calls and through the agent that
 * saves in the background. A submitted save gets an id and runs on its own thread, and its outcome
 * stays with the agent until a poll collects it. Underneath, the text goes to a temporary file
 * beside the target, which then takes the target's place, so many tests also check that no
 * temporary file is left behind. A save may carry the modification time the caller last saw, which
 * decides whether an existing file may be overwritten.
 */
#include <editor/save_agent/save_agent.hpp>

#include "support/processes.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::save_agent {
namespace {

using testing::eventually;
using testing::TempFolder;
using testing::thread_names;
namespace fs = std::filesystem;

// The result is dereferenced unchecked, so the content has to be text that from_text accepts.
text::TextDocument document(std::string_view content) {
    return *text::TextDocument::from_text(content);
}

// Binary mode compares the exact bytes. A file that can't be opened reads as an empty string.
std::string content_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the zeroed struct makes the result 0.
mode_t mode_of(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Gathers completions over several polls, since saves may finish at different times. It can return
// fewer than `count` when the time runs out, or more when one poll brings several, so callers
// check the size or use at().
std::vector<SaveCompletion> wait_for(SaveAgent& agent, std::size_t count) {
    std::vector<SaveCompletion> all;
    eventually([&] {
        auto more = agent.poll();
        for (auto& completion : more) {
            all.push_back(std::move(completion));
        }
        return all.size() >= count;
    });
    return all;
}

std::vector<std::string> leftovers(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().filename().string().find(".tamlore-text-") != std::string::npos) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Keeps the nanoseconds, so two writes within the same second can still be told apart.
std::optional<TimeFact> mtime(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return TimeFact::from_unix_time(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

// Counts distinct names, because thread_names gives a set: two threads with the same name count as
// one.
std::size_t save_threads() {
    return std::ranges::count_if(thread_names(), [](const std::string& name) { return name.starts_with("qvl-save-"); });
}

TEST(SaveAgentTest, AtMostFourSavesArePendingUntilPolled) {
    TempFolder folder;
    SaveAgent agent;
    // Taken before the first submit, so that save threads already running in this process aren't
    // mistaken for this test's.
    const std::size_t threads_before = save_threads();
    for (std::uint64_t i = 1; i <= 4; ++i) {
        auto id = agent.submit(folder / ("f" + std::to_string(i)), document("x\n"), std::nullopt);
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, i);
    }
    // Let all four finish, their threads gone: they still count until polled.
    // A thread names itself before it writes, so once the files are there its name is gone only when it ended.
    ASSERT_TRUE(eventually([&] {
        for (const char* name : {"f1", "f2", "f3", "f4"})
            if (!fs::exists(folder / name))
                return false;
        // Files in place aren't enough: the test needs the work entirely over, so that the refusal
        // below can come only from the completions not yet polled.
        return leftovers(folder).empty() && save_threads() <= threads_before;
    }));
    auto refused = agent.submit(folder / "f5", document("x\n"), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "4 files are still being written; this save was not started");

    const auto done = wait_for(agent, 4);
    ASSERT_EQ(done.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        // This also pins the order: completions come back by id here, which matches the order of
        // submission.
        EXPECT_EQ(done[i].id, i + 1);
        EXPECT_EQ(done[i].path, folder / ("f" + std::to_string(i + 1)));
        ASSERT_TRUE(std::holds_alternative<outcome::Written>(done[i].outcome));
        // The reported time is the one now on disk, so a caller can hand it to its next save as
        // the expected time.
        EXPECT_EQ(std::get<outcome::Written>(done[i].outcome).modified, mtime(done[i].path));
    }
    auto fifth = agent.submit(folder / "f5", document("x\n"), std::nullopt);
    ASSERT_TRUE(fifth);
    // The refused attempt used up no id: the next accepted save gets 5, not 6.
    EXPECT_EQ(*fifth, 5U);
    EXPECT_EQ(wait_for(agent, 1).size(), 1U);
}

TEST(SaveAgentTest, RefusesAFileChangedOnDiskAndRewritesADeletedOne) {
    TempFolder folder;
    const std::string path = folder.write("notes.txt", "on disk\n");
    // A time in the past that can't match the file written just above, so the agent sees a file
    // changed since it was loaded.
    const TimeFact loaded{1'600'000'000, 0};
    SaveAgent agent;
    ASSERT_TRUE(agent.submit(path, document("mine\n"), loaded));
    auto done = wait_for(agent, 1);
    ASSERT_EQ(done.size(), 1U);
    ASSERT_TRUE(std::holds_alternative<outcome::Changed>(done[0].outcome));
    // The refusal carries the time found on disk, not the stale one that was passed in.
    EXPECT_EQ(std::get<outcome::Changed>(done[0].outcome).modified, *mtime(path));
    EXPECT_EQ(content_of(path), "on disk\n");

    // The same time as on disk writes.
    ASSERT_TRUE(agent.submit(path, document("mine\n"), mtime(path)));
    done = wait_for(agent, 1);
    ASSERT_TRUE(std::holds_alternative<outcome::Written>(done.at(0).outcome));
    EXPECT_EQ(content_of(path), "mine\n");

    ::unlink(path.c_str());
    // The expected time is as stale as in the first save, but with no file there is nothing to
    // overwrite, so the save goes ahead.
    ASSERT_TRUE(agent.submit(path, document("again\n"), loaded));
    done = wait_for(agent, 1);
    ASSERT_TRUE(std::holds_alternative<outcome::Written>(done.at(0).outcome));
    EXPECT_EQ(content_of(path), "again\n");
}

TEST(SafeSave, KeepsPermissionsAndGivesNewFilesTheUsualMode) {
    TempFolder folder;
    const std::string existing = folder.write("private", "old");
    ::chmod(existing.c_str(), 0600);
    ASSERT_TRUE(file::save(document("new"), existing));
    EXPECT_EQ(mode_of(existing), 0600U);
    EXPECT_EQ(content_of(existing), "new");

    const std::string executable = folder.write("script", "old");
    ::chmod(executable.c_str(), 0751);
    ASSERT_TRUE(file::save(document("new"), executable));
    EXPECT_EQ(mode_of(executable), 0751U);

    // The mask can be read only by setting it, so it is put back at once. It belongs to the whole
    // process.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = folder / "fresh";
    ASSERT_TRUE(file::save(document("hello"), fresh));
    // With a mask of 022 this is 0666 & ~022 = 0644, although the temporary file starts out as
    // 0600.
    EXPECT_EQ(mode_of(fresh), 0666U & ~mask);
    EXPECT_TRUE(leftovers(folder).empty());
}

TEST(SafeSave, TemporaryFilesAreOwnerOnlyAndSkipTakenNames) {
    TempFolder folder;
    const std::string target = folder / "doc.txt";
    auto first = file::create_temporary(target);
    ASSERT_TRUE(first);
    EXPECT_EQ(mode_of(first->path), 0600U);
    ::close(first->fd);
    // The name follows the pattern ".doc.txt.tamlore-text-<pid>-<n>.tmp".
    const std::string prefix = folder / (".doc.txt.tamlore-text-" + std::to_string(::getpid()) + "-");
    ASSERT_TRUE(first->path.starts_with(prefix));
    // stoull stops at the dot of ".tmp", leaving the counter. If it is 7, the stale file takes 8
    // and the next call has to move on to 9.
    const std::uint64_t n = std::stoull(first->path.substr(prefix.size()));
    const std::string stale = prefix + std::to_string(n + 1) + ".tmp";
    std::ofstream(stale) << "stale";
    auto second = file::create_temporary(target);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, prefix + std::to_string(n + 2) + ".tmp");
    ::close(second->fd);
    EXPECT_EQ(content_of(stale), "stale");
}

// A path's broken bytes show as core's lossy text does: a truncated four-byte sequence is one U+FFFD.
TEST(SafeSave, DisplayPathsShowBrokenBytesLikeTheRestOfTheSystem) {
    EXPECT_EQ(display_path("/tmp/a\xF0\x9F\x98.txt"), "/tmp/a\uFFFD.txt");
    // Neither byte can occur in UTF-8, so they are replaced one by one rather than as a single
    // broken sequence.
    EXPECT_EQ(display_path("/tmp/\xFF\xFE"), "/tmp/\uFFFD\uFFFD");
    EXPECT_EQ(display_path("/tmp/\u00E9"), "/tmp/\u00E9");
}

TEST(SafeSave, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    TempFolder folder;
    const std::string target = folder / "a-folder";
    // A folder can't be replaced by renaming a file onto it, so the save fails at its last step,
    // after the temporary file has been made.
    fs::create_directories(target + "/inside");
    auto saved = file::save(document("text"), target);
    ASSERT_FALSE(saved);
    const auto& io = std::get<SaveError::Io>(saved.error().kind);
    // The error names the path the caller asked for, not the temporary file.
    EXPECT_EQ(io.path, target);
    EXPECT_EQ(io.failure.kind, FailureKind::IsADirectory);
    EXPECT_TRUE(fs::is_directory(target + "/inside"));
    EXPECT_TRUE(leftovers(folder).empty());

    SaveAgent agent;
    // Submitting succeeds even though the save can't: the failure arrives later as a completion.
    ASSERT_TRUE(agent.submit(target, document("text"), std::nullopt));
    const auto done = wait_for(agent, 1);
    ASSERT_TRUE(std::holds_alternative<outcome::Failed>(done.at(0).outcome));
    EXPECT_EQ(std::get<outcome::Failed>(done[0].outcome).message, target + ": Is a directory (os error 21)");
}

TEST(SafeSave, SavingThroughALinkWritesItsTargetAndKeepsTheLink) {
    TempFolder folder;
    const std::string real = folder.write("real.txt", "old");
    ::chmod(real.c_str(), 0640);
    const std::string link = folder / "link.txt";
    // The link text is relative, so it has to be resolved against the link's folder, not the
    // working directory.
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    ASSERT_TRUE(file::save(document("new"), link));
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and couldn't show whether the link
    // survived.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(content_of(real), "new");
    EXPECT_EQ(mode_of(real), 0640U);

    // A dangling link gets its target created.
    const std::string dangling = folder / "dangling.txt";
    ASSERT_EQ(::symlink("sub/../made.txt", dangling.c_str()), 0);
    // The link's path goes through "sub", so that folder has to exist before the target can be
    // reached.
    fs::create_directories(folder / "sub");
    ASSERT_TRUE(file::save(document("made"), dangling));
    EXPECT_EQ(content_of(folder / "made.txt"), "made");
    ASSERT_EQ(::lstat(dangling.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(SafeSave, ADocumentThatCannotBeEncodedLeavesTheDiskAlone) {
    TempFolder folder;
    const std::string path = folder.write("latin.txt", "old");
    // These two bytes are U+0101, one character above 0xFF, the highest that Latin-1 can hold.
    text::DecodedText decoded{"\xC4\x81", text::TextFormat{}};
    decoded.format.encoding = text::Encoding::Latin1;
    const auto doc = text::TextDocument::from_decoded(decoded);
    // Called directly, so it runs on this thread and returns the same kind of outcome that the
    // agent delivers through a poll.
    const SaveOutcome result = write(path, doc, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<outcome::Failed>(result));
    EXPECT_EQ(std::get<outcome::Failed>(result).message,
              path + " cannot be written in its own encoding: UnrepresentableLatin1 { character: '\xC4\x81' }");
    EXPECT_EQ(std::get<outcome::Failed>(result).kind, FailureKind::InvalidData);
    EXPECT_EQ(content_of(path), "old");
    EXPECT_TRUE(leftovers(folder).empty());
}

} // namespace
} // namespace editor::save_agent
