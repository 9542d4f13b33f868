/*
 * Checks the search for a repository's root folder and the prepared git command. Repositories are
 * built with the real git in temporary folders, so the answers of find_repo_root can be held
 * against what git itself accepts. The git helper runs commands for both groups of tests and
 * returns either their output or a text describing the failure. The temporary folder must not lie
 * inside a repository, or the lookups that expect no result would find that one.
 */
#include <core/git/git.hpp>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using core::git::find_repo_root;

// Failures come back as text, so a comparison with "" both detects them and shows git's message. A
// quiet command that works prints nothing and gives "".
std::string git(const fs::path& dir, std::vector<std::string> args) {
    auto c = core::git::command(dir);
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.timeout = std::chrono::seconds(30);
    // An empty global configuration keeps the settings of whoever runs the tests out of the
    // results.
    c.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    auto out = core::process::run(c);
    if (!out || !out->success()) {
        return "git failed: " + (out ? out->err : out.error().message);
    }
    return out->out;
}

TEST(FindRepoRoot, AgreesWithRealGit) {
    core::testing::TempDir dir;
    auto outer = dir.path() / "outer";
    auto inner = outer / "vendor" / "inner";
    // The inner repository lies within the outer one, so a search that went on past the first
    // match would give the wrong folder.
    fs::create_directories(inner / "src");
    ASSERT_EQ(git(outer, {"init", "-q"}), "");
    ASSERT_EQ(git(inner, {"init", "-q"}), "");
    std::ofstream(inner / "src" / "main.asm") << "rts\n";
    std::ofstream(outer / "top.txt") << "x\n";

    EXPECT_EQ(find_repo_root(inner / "src" / "main.asm"), inner);
    // Git prints the path with links resolved, so this holds as long as the temporary path
    // contains none.
    EXPECT_EQ(git(inner / "src", {"rev-parse", "--show-toplevel"}), inner.string() + "\n");
    EXPECT_EQ(find_repo_root(outer / "top.txt"), outer);
    EXPECT_EQ(find_repo_root(outer), outer);
    // vendor has no .git of its own and belongs to the outer repository. Paths that do not exist
    // are answered from their nearest existing parents.
    EXPECT_EQ(find_repo_root(outer / "vendor"), outer);
    EXPECT_EQ(find_repo_root(outer / "no" / "such" / "file"), outer);
    EXPECT_EQ(find_repo_root(dir.path() / "elsewhere.txt"), std::nullopt);
    EXPECT_EQ(find_repo_root("/"), std::nullopt);
}

TEST(FindRepoRoot, AGitFileCountsLikeALinkedWorktree) {
    core::testing::TempDir dir;
    auto main = dir.path() / "main";
    fs::create_directories(main);
    ASSERT_EQ(git(main, {"init", "-q"}), "");
    // A linked worktree needs a commit to check out, hence the empty one. The name and address are
    // passed along because the global configuration is switched off.
    ASSERT_EQ(git(main, {"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "--allow-empty", "-m", "x"}), "");
    git(main, {"worktree", "add", "-q", (dir.path() / "side").string()});
    // In a linked worktree .git is a file that points to the main repository. This also catches a
    // failed "worktree add", whose result is not compared above.
    ASSERT_TRUE(fs::is_regular_file(dir.path() / "side" / ".git"));
    EXPECT_EQ(find_repo_root(dir.path() / "side"), dir.path() / "side");
}

// Each step down costs one component: a path of 32,000 components (16,000 times "sub/..") is answered
// at once (it took 108 s when every step looked up the whole path again).
TEST(FindRepoRoot, LongPathsAreWalkedOnce) {
    core::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / ".git");
    std::filesystem::create_directories(dir.path() / "sub");
    std::string path = dir.path().string();
    // Each round adds 7 characters, 112,000 in total. That is far beyond the 4096 bytes Linux
    // takes in one path, so the whole path cannot be looked up in a single call.
    for (int i = 0; i < 16000; ++i) {
        path += "/sub/..";
    }
    // The answer keeps the path as it was spelled. Path comparison does not fold "sub/..", so a
    // shortened result would fail here.
    EXPECT_EQ(find_repo_root(path + "/sub/file.txt"), std::filesystem::path(path));
    EXPECT_EQ(find_repo_root(path), std::filesystem::path(path));
    EXPECT_EQ(find_repo_root(path + "/missing/deeper/still"), std::filesystem::path(path));
}

TEST(GitCommand, FixedPrefixAndEnvironment) {
    core::testing::TempDir dir;
    auto c = core::git::command(dir.path());
    EXPECT_EQ(c.program, "git");
    EXPECT_EQ(c.args, (std::vector<std::string>{"-C", dir.path().string()}));
    std::string env;
    {
        const core::testing::EnvGuard locale("LC_ALL", "de_DE.UTF-8");
        const core::testing::EnvGuard language("LANGUAGE", "de");
        // An alias starting with "!" runs a shell command, so this prints the environment as git's
        // own children see it, with the German settings active in the test process.
        env = git(dir.path(), {"-c", "alias.showenv=!env", "showenv"});
    }
    // The newlines on both sides demand the complete entry; a value such as C.UTF-8 would not
    // match. LANGUAGE must be gone because gettext lets it choose the language of messages.
    EXPECT_NE(env.find("\nLC_ALL=C\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("LANGUAGE="), std::string::npos);
}

} // namespace
