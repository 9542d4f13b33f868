// The git runner: its prefix and environment, exit judging, limits, and stand-in gits that misbehave.

#include "comparison/repository/plumbing.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>

namespace {

using namespace editor::comparison;
namespace e = editor::comparison::compare_error;

using editor::testing::ShortLimits;
using editor::testing::StandInGit;

// These settings keep git's answers predictable: LC_ALL=C leaves its messages untranslated,
// quotePath=false prints non-ASCII path bytes as they are, literal pathspecs stop a `*` in a file
// name from matching others, and without a terminal prompt git fails instead of waiting for a
// password.
TEST(GitRunner, CommandCarriesThePrefixAndEnvironment) {
    auto c = plumbing::command("/some/where");
    EXPECT_EQ(c.program, "git");
    EXPECT_EQ(c.args, (std::vector<std::string>{"-C", "/some/where", "--no-pager", "-c", "diff.autoRefreshIndex=false",
                                                "-c", "core.fsmonitor=false", "-c", "core.quotePath=false"}));
    EXPECT_EQ(c.env["LC_ALL"], "C");
    // The count has to come first, since indexing a missing key would create it. A key that is
    // present without a value is a different thing from an absent key.
    EXPECT_EQ(c.env.count("LANGUAGE"), 1u);
    EXPECT_FALSE(c.env["LANGUAGE"]);
    EXPECT_EQ(c.env["GIT_OPTIONAL_LOCKS"], "0");
    EXPECT_EQ(c.env["GIT_LITERAL_PATHSPECS"], "1");
    EXPECT_EQ(c.env["GIT_TERMINAL_PROMPT"], "0");
}

// Finished holds operation, output, diagnostics and exit code. The message is the first diagnostic
// line that is not blank, trimmed, so "fourth" is dropped. Exit 0 passes although the list names
// only 1, and a missing exit code means the process was ended rather than that it exited.
TEST(GitRunner, JudgesExitCodesAndWordsDiagnostics) {
    plumbing::Finished blank{"op", "out", "\n  \n   third line  \nfourth", 1};
    EXPECT_EQ(blank.message(), "third line");
    EXPECT_EQ((plumbing::Finished{"op", "", "", 1}.message()), "no diagnostic output");
    EXPECT_EQ((plumbing::Finished{"op", "x", "", 0}).allow({1}), "x");
    EXPECT_EQ((plumbing::Finished{"op", "x", "", 1}).allow({1}), "x");
    auto rejected = plumbing::Finished{"op", "x", "bad\n", 128}.allow({1});
    ASSERT_FALSE(rejected);
    EXPECT_EQ(display(rejected.error()), "git op failed (exit 128): bad");
    auto signalled = plumbing::Finished{"op", "x", "", std::nullopt}.allow({1});
    ASSERT_FALSE(signalled);
    EXPECT_EQ(display(signalled.error()), "git op was terminated: no diagnostic output");
}

TEST(GitRunner, DecodesOutput) {
    // A NUL at the end leaves one last empty field, so a caller reading terminated records must
    // expect it. Even empty input gives one field.
    EXPECT_EQ(plumbing::nul_fields(std::string_view("a\0b\0", 4)), (std::vector<std::string_view>{"a", "b", ""}));
    EXPECT_EQ(plumbing::nul_fields(""), (std::vector<std::string_view>{""}));
    EXPECT_EQ(plumbing::path_from_bytes("a\xff").path, "a\xff");
    // Paths may hold any bytes, but text must be UTF-8. 0xff can never start a character. 0xe2
    // 0x82 opens a three-byte character: at the end of input it is incomplete, while a following
    // "x" makes those two bytes invalid.
    const std::pair<std::string, std::string> bad[] = {
        {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"a\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
        {"a\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
    };
    for (const auto& [bytes, detail] : bad) {
        auto text = plumbing::text_from_bytes(bytes, "op");
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), (CompareError{e::GitOutputUnreadable{"op", detail}}));
    }
    EXPECT_EQ(plumbing::text_from_bytes("\xc3\xa4", "op"), "\xc3\xa4");
}

TEST(GitRunner, MissingGitIsUnavailable) {
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", "/nonexistent-tamlore", 1);
    // Both calls run, and PATH is restored, before the first ASSERT. Returning early would leave
    // later tests without git.
    auto run = plumbing::run("/", "rev-parse", {});
    auto batch = plumbing::Batch::open("/", "--batch-check");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(run);
    EXPECT_EQ(display(run.error()), "`git` could not be run: No such file or directory (os error 2)");
    ASSERT_FALSE(batch);
    EXPECT_TRUE(std::holds_alternative<e::GitUnavailable>(batch.error()));
}

TEST(GitRunner, AGitThatNeverEndsIsEndedWithItsGroup) {
    ShortLimits limits;
    editor::testing::TempFolder marks;
    // The stand-in leaves a child of its own behind; ending the group must end it too.
    StandInGit git("sleep 30 &\necho $! > " + (marks / "child") + "\nwait\n");
    auto run = plumbing::run("/", "diff", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(display(run.error()), "git diff was terminated: no answer within 1 seconds");
    std::ifstream in(marks / "child");
    int pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    // The sleeping child got SIGKILL with its group: it is gone or a zombie waiting for init.
    auto ended = [pid] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string text((std::istreambuf_iterator<char>(status)), {});
        return text.empty() || text.find("State:\tZ") != std::string::npos;
    };
    bool done = false;
    // The kill may take a moment to show, so the state is polled, with a bound that keeps a
    // surviving child from hanging the test.
    for (int i = 0; i < 100000 && !done; ++i) {
        done = ended();
    }
    EXPECT_TRUE(done);
}

TEST(GitRunner, EndlessOutputIsCappedAndRefused) {
    ShortLimits limits;
    StandInGit git("exec yes garbage\n");
    auto run = plumbing::run("/", "ls-files", {});
    ASSERT_FALSE(run);
    // 1048576 bytes is 1 MiB. The output is refused as a whole, not handed over cut at the cap.
    EXPECT_EQ(display(run.error()), "git ls-files produced unreadable output: more than 1048576 bytes of output");
}

TEST(GitRunner, BlobReaderReadsBodiesAndNoticesChanges) {
    editor::testing::GitRepo repo;
    repo.write("a", "first\n");
    repo.write("b", "second body\n");
    repo.commit_all("one");
    std::string a = repo.git({"rev-parse", "HEAD:a"});
    std::string b = repo.git({"rev-parse", "HEAD:b"});
    auto blobs = plumbing::Blobs::open(repo.root());
    ASSERT_TRUE(blobs);
    // check returns git's raw line with its newline: id, kind and size, here the six bytes of
    // "first\n".
    EXPECT_EQ(blobs->check(a), a + " blob 6\n");
    EXPECT_EQ(blobs->content(a, 6), "first\n");
    EXPECT_EQ(blobs->content(b, 12), "second body\n");
    // Asks for 7 bytes where git announces 6; the error names the caller's size first and git's
    // second.
    auto changed = blobs->content(a, 7);
    ASSERT_FALSE(changed);
    EXPECT_EQ(display(changed.error()),
              "git cat-file --batch produced unreadable output: " + a + " changed size between check (7) and read (6)");
    // A failed read leaves the stream mid-answer; a scan drops its reader then, so use a fresh one.
    auto fresh = plumbing::Blobs::open(repo.root());
    ASSERT_TRUE(fresh);
    auto vanished = fresh->content(std::string(40, '0'), 1);
    ASSERT_FALSE(vanished);
    EXPECT_EQ(display(vanished.error()), "git cat-file --batch produced unreadable output: " + std::string(40, '0') +
                                             " vanished between check and read");
}

TEST(GitRunner, ABatchThatStopsAnsweringIsEnded) {
    ShortLimits limits;
    StandInGit git("exec sleep 30\n");
    auto batch = plumbing::Batch::open("/", "--batch-check");
    // Opening succeeds because the process did start; the silence shows at the first exchange.
    ASSERT_TRUE(batch);
    auto answer = batch->exchange("HEAD");
    ASSERT_FALSE(answer);
    EXPECT_EQ(display(answer.error()), "git cat-file was terminated: no answer within 1 seconds");
}

} // namespace
