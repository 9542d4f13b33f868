/*
 * Checks the branch name and change count read from real repositories, the status text the parser
 * accepts, and the way the tracker goes from a poll to an answer. Each parameterised case starts a
 * repository on main in a new temporary folder, lets its own function shape it, and compares the
 * whole result. The other tests cover bare text, folders with no repository, and repeated polls.
 */
#include "term/git_status.hpp"

#include <core/process.hpp>
#include <gtest/gtest.h>
#include <test_support/temp_folder.hpp>

#include <filesystem>
#include <fstream>

namespace term {
namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE returns from this helper only, so a caller carries on after a failed git command.
void git(const fs::path& dir, std::vector<std::string> args) {
    core::process::Command c{
        .program = "git", .args = std::move(args), .cwd = dir, .timeout = std::chrono::seconds(30)};
    c.env["LC_ALL"] = "C";
    // A commit needs an author and a committer. Giving both here, with the global config set to
    // /dev/null, keeps the user's own git settings out of the result.
    c.env["GIT_AUTHOR_NAME"] = c.env["GIT_COMMITTER_NAME"] = "Tester";
    c.env["GIT_AUTHOR_EMAIL"] = c.env["GIT_COMMITTER_EMAIL"] = "tester@example.invalid";
    c.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    const auto out = core::process::run(c);
    ASSERT_TRUE(out && out->success()) << (out ? out->err : out.error().message);
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

struct Fixture {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    std::string name;
    std::function<void(const fs::path&)> make;
    GitInfo expected;
};

class GitStatusFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(GitStatusFixtures, MatchesGitsOwnReport) {
    const test_support::TempFolder folder;
    const fs::path& dir = folder.path();
    git(dir, {"init", "-q", "-b", "main"});
    GetParam().make(dir);
    EXPECT_EQ(query_git_sync(dir.string()), GetParam().expected);
}

void commit_one(const fs::path& dir) {
    // Two files, so that a case can change one and remove or rename the other.
    write(dir / "a.txt", "a\n");
    write(dir / "b.txt", "b\n");
    git(dir, {"add", "."});
    git(dir, {"commit", "-q", "-m", "one"});
}

INSTANTIATE_TEST_SUITE_P(
    Repositories, GitStatusFixtures,
    ::testing::Values(Fixture{"clean", commit_one, {"main", 0}},
                      Fixture{"modified",
                              [](const fs::path& d) {
                                  commit_one(d);
                                  // An edit and a deletion, neither of them staged, count one
                                  // each: 2.
                                  write(d / "a.txt", "changed\n");
                                  fs::remove(d / "b.txt");
                              },
                              {"main", 2}},
                      Fixture{"untracked",
                              [](const fs::path& d) {
                                  commit_one(d);
                                  write(d / "new.txt", "n\n");
                                  // The staged rename is one entry, not a deletion and an
                                  // addition, so with the untracked file the count is 2.
                                  git(d, {"mv", "b.txt", "c.txt"});
                              },
                              {"main", 2}},
                      Fixture{"detached",
                              [](const fs::path& d) {
                                  commit_one(d);
                                  git(d, {"checkout", "-q", "--detach"});
                              },
                              {"(detached)", 0}},
                      Fixture{"unborn", [](const fs::path& d) { write(d / "x", "x\n"); }, {"main", 1}}),
    [](const auto& info) { return info.param.name; });

TEST(GitStatus, ParsesHeadersAndEntries) {
    // Two changed entries and one untracked make 3. The first line ends in CRLF and the last has
    // no line end at all; both must parse.
    EXPECT_EQ(parse_git_status("# branch.oid abc\r\n# branch.head dev\n1 .M N... x\n1 M. N... y\n? z"),
              (GitInfo{"dev", 3}));
    // Without a branch.head line there is no result, even though the entry is well formed.
    EXPECT_EQ(parse_git_status("1 .M N... x\n"), std::nullopt);
}

TEST(GitStatus, FolderOutsideARepositoryHasNone) {
    const test_support::TempFolder folder;
    const fs::path& dir = folder.path();
    EXPECT_EQ(query_git_sync(dir.string()), std::nullopt);
    EXPECT_EQ(query_git_sync((dir / "missing").string()), std::nullopt);
}

TEST(GitStatus, TrackerAsksOncePerFolder) {
    const test_support::TempFolder folder;
    const fs::path& dir = folder.path();
    git(dir, {"init", "-q", "-b", "trunk"});
    GitStatusTracker tracker;
    tracker.poll(dir.string());
    // The answer is not there when poll returns; it has to be waited for before git() is read.
    EXPECT_TRUE(tracker.query_in_flight());
    tracker.wait_for_query(std::chrono::seconds(30));
    ASSERT_TRUE(tracker.git());
    EXPECT_EQ(tracker.git()->branch, "trunk");
    tracker.poll(dir.string());
    EXPECT_FALSE(tracker.query_in_flight()); // same folder: nothing asked
    // Polling with no folder drops the earlier answer.
    tracker.poll(std::nullopt);
    EXPECT_FALSE(tracker.git());
}

} // namespace
} // namespace term
