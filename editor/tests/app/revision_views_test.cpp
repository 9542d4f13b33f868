// The read-only views of a file as HEAD and the index hold it, against what git itself shows.

#include "app/over_helper.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using namespace app;

// Compares the views that the editor's git diff commands open with the output of git show, byte
// for byte. A test builds a repository, opens a file, sends the menu command and then looks
// through the documents for a shown view of HEAD or of the index. The git work runs as a job whose
// answer comes back as a message, and the view exists only once that message is handled.
class RevisionViews : public OverHelper {
  protected:
    // The view the editor made of the file as HEAD (false) or the index (true) holds it.
    std::optional<std::string> view_bytes(bool index) const {
        for (const auto& [id, doc] : editor_.documents)
            if (doc.revision_view && doc.revision_view->from_index == index && editor_.is_shown(id)) {
                // Bytes rather than text, so that a changed encoding or line ending counts as a
                // difference.
                auto bytes = doc.text()->to_bytes();
                EXPECT_TRUE(bytes.has_value());
                return bytes.value_or("");
            }
        return std::nullopt;
    }

    GitRepo repo_;
};

// The three contents of a file differ, so a view taken from the wrong place cannot pass.
struct Versions {
    std::string name;
    std::string committed;
    std::string staged;
    std::string working;
};

TEST_F(RevisionViews, HeadAndIndexViewsAreWhatGitShowsByteForByte) {
    const std::vector<Versions> files{
        {"utf8.asm", "lda #1\n\xE2\x82\xAC\n", "lda #2\n\xE2\x82\xAC\n", "lda #3\n"},
        {"crlf.bas", "10 PRINT\r\n20 GOTO 10\r\n", "10 PRINT \"HI\"\r\n20 GOTO 10\r\n", "10 END\r\n"},
        {"latin1.txt", "caf\xE9\n", "caf\xE9 au lait\n", "th\xE9\n"},
        {"mixed.txt", "one\r\ntwo\nthree\rfour", "one\ntwo\r\nthree", "one\n"},
        {"bare.s", "no final line feed", "still none", "none"},
    };
    for (const Versions& f : files)
        repo_.write(f.name, f.committed);
    repo_.commit_all("first");
    for (const Versions& f : files) {
        // The order matters: git add copies the staged text into the index, and the second write
        // then changes only the working file.
        repo_.write(f.name, f.staged);
        repo_.git({"add", "--", f.name});
        repo_.write(f.name, f.working);
    }
    // (menu command, shows HEAD, shows the index)
    const std::vector<std::tuple<Command, bool, bool>> diffs{
        {Command::GitDiff, true, false}, {Command::GitDiffUnstaged, false, true}, {Command::GitDiffStaged, true, true}};
    for (const Versions& f : files)
        for (const auto& [command, head, index] : diffs) {
            SCOPED_TRACE(f.name + " with menu command " + std::to_string(static_cast<int>(command)));
            editor_ = fresh_editor();
            open(repo_.path(f.name));
            message(msg::MenuCommand{command});
            ASSERT_FALSE(editor_.status) << editor_.status->text;
            const std::string head_shows = git_in(repo_.root(), {"show", "HEAD:" + f.name}).out;
            const std::string index_shows = git_in(repo_.root(), {"show", ":" + f.name}).out;
            // Checks that git stored the bytes as written, for instance without converting line
            // endings, before they serve as the measure.
            ASSERT_EQ(head_shows, f.committed);
            ASSERT_EQ(index_shows, f.staged);
            // A view the command should not open must be absent: GitDiffUnstaged, for one, shows
            // the index and no HEAD.
            EXPECT_EQ(view_bytes(false), head ? std::optional(head_shows) : std::nullopt);
            EXPECT_EQ(view_bytes(true), index ? std::optional(index_shows) : std::nullopt);
        }
}

TEST_F(RevisionViews, GitRunsInABackgroundJobNotInTheUpdate) {
    repo_.write("a.asm", "rts\n");
    repo_.commit_all("first");
    open(repo_.path("a.asm"));
    std::size_t documents = editor_.documents.size();
    // Calls update directly, which hands back the task without running its jobs, so the state in
    // between can be checked.
    Task task = update(editor_, msg::MenuCommand{Command::GitDiff});
    EXPECT_EQ(editor_.documents.size(), documents) << "nothing read yet";
    auto answers = run_jobs(task);
    ASSERT_EQ(answers.size(), 1u);
    send(editor_, std::move(answers[0]));
    EXPECT_EQ(editor_.documents.size(), documents + 1);
    EXPECT_EQ(view_bytes(false), "rts\n");
}

} // namespace
} // namespace editor::testing
