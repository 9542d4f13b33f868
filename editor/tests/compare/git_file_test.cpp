// Staged versions read and written through git, checked against git apply --cached.

#include <editor/comparison/repository/git_file.hpp>
#include <editor/comparison/diff/hunk.hpp>
#include <editor/comparison/diff/line_diff.hpp>

#include "compare/git_fixture.hpp"

#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using editor::compare::git::file_bytes;
using editor::compare::git::file_content;
using editor::compare::git::GitDiffError;
using editor::compare::git::write_index;
using editor::testing::git_ok;

// Builds one side of a patch body: count lines from the zero-based line first, each led by mark
// and ended with a newline added here. A count of 0 gives an empty string, which is what a pure
// insertion or deletion needs for its missing side.
std::string lines_of(const text::TextBuffer& buffer, std::size_t first, std::size_t count, char mark) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += mark + buffer.line_content(text::LineNo(first + i)).to_string() + "\n";
    }
    return out;
}

// Reverts each staged hunk twice, once with git apply and once with the editor's own code, each
// time in a fresh copy of the repository, then compares the resulting index entries by object id.
// Equal ids mean equal bytes, so line endings and the end of the file are covered too.
TEST(StagedRevert, LeavesTheIndexBlobGitApplyCachedLeaves) {
    editor::testing::GitRepo repo;
    const std::string name = "dir/with space\\and-star*.asm";
    repo.write(name, "one\ntwo\nthree\nfour\nfive\nsix\n");
    repo.write("other.asm", "untouched\n");
    repo.commit_all("one");
    // Yields one hunk of each kind: "two" is replaced, "four" is deleted and "seven" is inserted.
    repo.write(name, "one\nTWO\nthree\nfive\nsix\nseven\n");
    repo.git({"add", "--", name});
    std::string path = repo.path(name);

    // The flag picks the version: false reads the file from HEAD, true reads it from the index.
    auto head = file_content(path, false);
    auto staged = file_content(path, true);
    ASSERT_TRUE(head && staged);
    text::TextBuffer old_text(*head);
    text::TextBuffer new_text(*staged);
    // Zero context lines keep the neighbouring changes in separate hunks, so each can be reverted
    // alone.
    auto hunks = editor::compare::line_diff(old_text, new_text).hunks(0);
    ASSERT_EQ(hunks.size(), 3u);
    std::string other_before = repo.git({"rev-parse", ":0:other.asm"});
    for (std::size_t n = 0; n < hunks.size(); ++n) {
        const diff::Hunk& h = hunks[n];
        // git's answer first, in a copy of the repository.
        std::string copy = repo.folder() / ("copy" + std::to_string(n));
        std::filesystem::copy(repo.root(), copy, std::filesystem::copy_options::recursive);
        // Turns a zero-based start into a patch header range. Headers count from 1, but an empty
        // range names the line before it, which is the same number as the zero-based start.
        // Deleting "four" has b_start 3 and b_len 0, giving "3,0" for the new side and "4,1" for
        // the old.
        auto range = [](std::size_t start, std::size_t len) {
            return std::to_string(len == 0 ? start : start + 1) + "," + std::to_string(len);
        };
        // Both ranges start from b_start, since the other hunks stay staged and the old side must
        // be placed in the new text. For "seven", a_start is 6 but b_start is 5, so the header
        // reads -5,0 +6,1: with "four" still deleted, only five lines precede it.
        std::string patch = "--- a/" + name + "\n+++ b/" + name + "\n@@ -" + range(h.b_start, h.a_len) + " +" +
                            range(h.b_start, h.b_len) + " @@\n" + lines_of(old_text, h.a_start, h.a_len, '-') +
                            lines_of(new_text, h.b_start, h.b_len, '+');
        std::string patch_file = repo.folder().write("hunk" + std::to_string(n) + ".patch", patch);
        // The -R flag undoes the change, --cached touches the index alone, and --unidiff-zero is
        // required because git apply otherwise rejects hunks without context.
        auto applied = editor::testing::git_in(copy, {"apply", "--cached", "-R", "--unidiff-zero", patch_file});
        ASSERT_EQ(applied.status, 0) << applied.err;
        std::string expected = git_ok(copy, {"rev-parse", ":0:" + name});

        // Ours, in a second copy so every hunk starts from the same index.
        std::string mine = repo.folder() / ("mine" + std::to_string(n));
        std::filesystem::copy(repo.root(), mine, std::filesystem::copy_options::recursive);
        // The result is the whole file, not a patch: the staged text with this one hunk put back.
        // For the first hunk that is one, two, three, five, six, seven.
        std::string content = editor::compare::reverted_text(h, old_text, new_text);
        auto written = write_index(mine + "/" + name, content);
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(git_ok(mine, {"rev-parse", ":0:" + name}), expected) << "hunk " << n;
        EXPECT_EQ(git_ok(mine, {"rev-parse", ":0:other.asm"}), other_before);
        // The first six characters of a stage listing are the file mode, which the write must
        // carry over.
        EXPECT_EQ(git_ok(mine, {"ls-files", "--stage", "--", name}).substr(0, 6), "100644");
    }
}

TEST(StagedRevert, ReadsAndRefusals) {
    editor::testing::GitRepo repo;
    repo.write("a.txt", "a\n");
    // In git's revision syntax :1:x means stage 1 of the path x, so a lookup that omitted the
    // stage number would ask for the wrong entry. Spelling it :0:1:x keeps the name whole.
    repo.write("1:x", "stage-like name\n");
    repo.commit_all("one");
    repo.write("new.txt", "n\n");
    EXPECT_EQ(file_bytes(repo.path("1:x"), true), "stage-like name\n");
    EXPECT_EQ(file_content(repo.path("new.txt"), false).error().message(),
              "gdiff: file has no committed version (untracked or newly added)");
    EXPECT_EQ(file_content(repo.path("new.txt"), true).error().message(),
              "gdiff: file is not in the index (untracked)");
    // A write replaces an existing entry and does not add an untracked file to the index.
    EXPECT_EQ(write_index(repo.path("new.txt"), "x").error().message(), "gdiff: file is not in the index (untracked)");
    editor::testing::TempFolder outside;
    EXPECT_EQ(file_content(outside / "f", false).error().message(), "gdiff: not inside a git repository");

    // A conflicted path: writing stage 0 would resolve the conflict, so it is refused and nothing changes.
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("a.txt", "side\n");
    repo.commit_all("side");
    repo.git({"checkout", "-q", "main"});
    repo.write("a.txt", "main\n");
    repo.commit_all("main");
    // The merge stops on the conflict with a non-zero exit, which is expected here, so its status
    // is not checked.
    editor::testing::git_in(repo.root(), {"merge", "-q", "side"});
    // The index now holds a.txt at stages 1, 2 and 3 (base, main and side) with no stage 0.
    // Comparing the full listing afterwards would reveal the loss of any of them.
    std::string before = git_ok(repo.root(), {"ls-files", "--stage"});
    auto refused = write_index(repo.path("a.txt"), "resolved\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "gdiff: the file has unresolved merge conflicts");
    EXPECT_EQ(git_ok(repo.root(), {"ls-files", "--stage"}), before);
}

TEST(GitFileVersions, NamesTravelAsRawBytes) {
    editor::testing::GitRepo repo;
    // Each name breaks a different shortcut: a byte that is not valid UTF-8, a backslash that
    // could be taken for a separator, a leading dash that could be read as an option, and a prefix
    // that looks like a stage number.
    const std::string names[] = {"latin\xe9.asm", "back\\slash.asm", "-leading.asm", "1:x"};
    for (const auto& name : names) {
        // The content repeats the name, so reading the wrong entry shows up as wrong text.
        repo.write(name, "committed " + name + "\n");
    }
    repo.commit_all("one");
    for (const auto& name : names) {
        repo.write(name, "staged " + name + "\n");
        repo.git({"add", "--", name});
        EXPECT_EQ(file_bytes(repo.path(name), false), "committed " + name + "\n");
        EXPECT_EQ(file_bytes(repo.path(name), true), "staged " + name + "\n");
    }
    // Writing one entry touches no other: not the entry a rewritten name would hit, nor any neighbour.
    std::string before = git_ok(repo.root(), {"ls-files", "-z", "--stage"});
    ASSERT_TRUE(write_index(repo.path("latin\xe9.asm"), "written\n"));
    EXPECT_EQ(editor::testing::git_in(repo.root(), {"cat-file", "blob", ":0:latin\xe9.asm"}).out, "written\n");
    std::string after = git_ok(repo.root(), {"ls-files", "-z", "--stage"});
    std::string object = git_ok(repo.root(), {"rev-parse", ":0:latin\xe9.asm"});
    std::string old_object = git_ok(repo.root(), {"rev-parse", "HEAD:latin\xe9.asm"});
    // The new entry has the same mode, path and id length as the old one, so the listing keeps its
    // size; a stray or dropped entry would change it.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // This id is the blob in HEAD, not the staged one just replaced, so finding it would mean the
    // write had brought back the committed version.
    EXPECT_EQ(after.find(old_object), std::string::npos);
    EXPECT_NE(after.find(object), std::string::npos);
    for (const auto& name : names) {
        if (name != names[0]) {
            EXPECT_EQ(file_bytes(repo.path(name), true), "staged " + name + "\n");
        }
    }
    // Content goes in as it is: no filter turns its line endings.
    repo.write(".gitattributes", "*.asm text eol=crlf\n");
    // With these attributes git add would normalise CRLF to LF and store "one\ntwo\n". The mixed
    // endings must survive instead.
    ASSERT_TRUE(write_index(repo.path("back\\slash.asm"), "one\r\ntwo\n"));
    EXPECT_EQ(editor::testing::git_in(repo.root(), {"cat-file", "blob", ":0:back\\slash.asm"}).out, "one\r\ntwo\n");
}

TEST(GitFileVersions, EveryRunIsBounded) {
    editor::testing::GitRepo repo;
    repo.write("a.asm", "a\n");
    repo.commit_all("one");
    std::string path = repo.path("a.asm");
    editor::testing::ShortLimits limits;
    {
        // With exec, sleep takes over the shell's own process, so ending that process leaves no
        // sleeping child behind.
        editor::testing::StandInGit git("exec sleep 30\n");
        EXPECT_EQ(file_content(path, false).error().message(),
                  "gdiff: git show was terminated: no answer within 1 seconds");
    }
    {
        // The output never ends, so the reader has to stop by itself at 1048576 bytes, which is 1
        // MiB.
        editor::testing::StandInGit git("exec yes garbage\n");
        EXPECT_EQ(file_content(path, true).error().message(),
                  "gdiff: git show produced unreadable output: more than 1048576 bytes of output");
    }
    {
        // The shell kills itself, so there is neither an exit code nor error text to report.
        editor::testing::StandInGit git("kill -9 $$\n");
        EXPECT_EQ(file_content(path, true).error().message(), "gdiff: git show was terminated: no diagnostic output");
    }
    const char* old_path = std::getenv("PATH");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old_path ? old_path : "";
    ::setenv("PATH", "/nonexistent-tamlore", 1);
    // The result is kept and checked only after PATH is restored, so later git calls can find the
    // program again.
    auto missing = file_content(path, false);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(missing.error().message(), "gdiff: `git` not found on PATH");
}

TEST(GitFileVersions, AWriteThatGitDoesNotConfirmChangesNoEntry) {
    editor::testing::GitRepo repo;
    repo.write("a.asm", "a\n");
    repo.commit_all("one");
    std::string before = git_ok(repo.root(), {"ls-files", "-z", "--stage"});
    // The first answer exits with 0 but prints no id, so success by status alone is not enough.
    // The second fails, and its error text becomes the message.
    const std::pair<std::string, std::string> cases[] = {
        {"printf 'not an id\\n'; exit 0", "gdiff: git hash-object gave no object id: \"not an id\""},
        {"echo broken >&2; exit 1", "gdiff: broken"},
    };
    for (const auto& [answer, message] : cases) {
        editor::testing::StandInGit git(
            editor::testing::StandInGit::wrapping("case \"$*\" in *hash-object*) " + answer + ";; esac\n"));
        // The text differs from the committed "a\n", so a write that slipped through would change
        // the listing.
        auto written = write_index(repo.path("a.asm"), "b\n");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), message);
        EXPECT_EQ(git_ok(repo.root(), {"ls-files", "-z", "--stage"}), before);
    }
}

} // namespace
