// The Source Control tab against real git: a repository made by git commands, with real merges for the
// conflicts, read by the git service off the interface thread, and the rows the tab derives from it.

#include "app/app_fixture.hpp"
#include "project/child_process.hpp"

#include <studio/app/source_control.hpp>
#include <studio/app/source_control_ops.hpp>

namespace studio::app::testing {
namespace {

using namespace source_control;
using project::testing::run_program;

class SourceControl : public StudioFixture {
  protected:
    void git(const std::filesystem::path& folder, std::vector<std::string> args, bool may_fail = false) {
        args.insert(args.begin(), "git");
        auto ran = run_program(args, folder.string());
        if (!may_fail) {
            ASSERT_EQ(ran.status, 0) << ran.output;
        }
    }

    // AM, MM, ??, a rename, and UU, AA, DD with their AU and UA from one merge of two branches.
    std::filesystem::path every_state_repository() {
        const auto repo = home_ / "repo";
        std::filesystem::create_directories(repo);
        git(repo, {"init", "-q", "-b", "main", "."});
        git(repo, {"config", "user.email", "t@example.invalid"});
        git(repo, {"config", "user.name", "t"});
        git(repo, {"config", "commit.gpgsign", "false"});
        home_.write("repo/conflict.txt", "base\n");
        home_.write("repo/mm.txt", "keep\n");
        home_.write("repo/old.txt", "old\n");
        home_.write("repo/dd.txt", "dd\n");
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-qm", "base"});
        git(repo, {"checkout", "-qb", "side"});
        home_.write("repo/conflict.txt", "side\n");
        home_.write("repo/both.txt", "side\n");
        git(repo, {"mv", "dd.txt", "dd-side.txt"});
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-qm", "side"});
        git(repo, {"checkout", "-q", "main"});
        home_.write("repo/conflict.txt", "main\n");
        home_.write("repo/both.txt", "main\n");
        git(repo, {"mv", "dd.txt", "dd-main.txt"});
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-qm", "main"});
        git(repo, {"merge", "-q", "side"}, true);
        home_.write("repo/am.txt", "a\n");
        git(repo, {"add", "am.txt"});
        home_.write("repo/am.txt", "a\nb\n");
        home_.write("repo/mm.txt", "keep\nx\n");
        git(repo, {"add", "mm.txt"});
        home_.write("repo/mm.txt", "keep\nx\ny\n");
        git(repo, {"mv", "old.txt", "renamed.txt"});
        home_.write("repo/untracked.txt", "u\n");
        return repo;
    }
};

struct Row {
    std::string shown;
    std::string letter;
    LetterTone tone;
    friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> rows_of(const std::vector<StatusEntry>& entries, List list) {
    std::vector<Row> rows;
    for (const auto& entry : entries) {
        if (list == List::Staged ? !in_staged(entry) : !in_changes(entry))
            continue;
        const std::string letter = row_letter(entry, list);
        rows.push_back(
            {entry.previous ? *entry.previous + " → " + entry.path : entry.path, letter, letter_tone(letter)});
    }
    return rows;
}

TEST_F(SourceControl, EveryStateOfARealRepositoryGetsItsListsLettersAndColours) {
    const auto repo = every_state_repository();
    GitService service;
    service.set_folder(repo);
    ASSERT_TRUE(service.start(action::Refresh{}));
    EXPECT_TRUE(service.busy());
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    ASSERT_TRUE(service.has_read());
    ASSERT_EQ(service.root(), repo);
    EXPECT_EQ(service.last_error(), std::nullopt);

    const std::vector<Row> staged{
        {"am.txt", "A", LetterTone::Ok},          {"both.txt", "!", LetterTone::Plain},
        {"conflict.txt", "!", LetterTone::Plain}, {"dd-main.txt", "!", LetterTone::Plain},
        {"dd-side.txt", "!", LetterTone::Plain},  {"dd.txt", "!", LetterTone::Plain},
        {"mm.txt", "M", LetterTone::Plain},       {"old.txt → renamed.txt", "R", LetterTone::Ok},
    };
    const std::vector<Row> changes{
        {"am.txt", "M", LetterTone::Plain},       {"both.txt", "!", LetterTone::Plain},
        {"conflict.txt", "!", LetterTone::Plain}, {"dd-main.txt", "!", LetterTone::Plain},
        {"dd-side.txt", "!", LetterTone::Plain},  {"dd.txt", "!", LetterTone::Plain},
        {"mm.txt", "M", LetterTone::Plain},       {"untracked.txt", "U", LetterTone::Untracked},
    };
    EXPECT_EQ(rows_of(service.entries(), List::Staged), staged);
    EXPECT_EQ(rows_of(service.entries(), List::Changes), changes);
}

TEST(SourceControlStatus, PorcelainRecordsAndTheLetterRules) {
    static constexpr char raw[] = "R  new name.txt\0old\nname.txt\0 D gone.txt\0D  staged-gone\0?? odd";
    const std::string output(raw, sizeof raw - 1);
    const auto entries = parse_porcelain_z(output);
    ASSERT_EQ(entries.size(), 3u) << "a record without its NUL is left out";
    EXPECT_EQ(entries[0], (StatusEntry{"new name.txt", "old\nname.txt", 'R', ' '}));
    EXPECT_EQ(row_letter(entries[1], List::Changes), "D");
    EXPECT_EQ(letter_tone("D"), LetterTone::Danger);
    EXPECT_FALSE(in_staged(entries[1]));
    EXPECT_TRUE(in_staged(entries[2]));
    EXPECT_FALSE(in_changes(entries[2]));
    EXPECT_EQ(row_letter(entries[2], List::Staged), "D");
    EXPECT_EQ(letter_tone("C"), LetterTone::Ok);
    EXPECT_EQ(letter_tone("T"), LetterTone::Plain);
}

TEST_F(SourceControl, MarksStageCommitAndTheCleanTreeThroughTheStudio) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    const auto root = root_;
    git(root, {"init", "-q", "-b", "main", "."});
    git(root, {"config", "user.email", "t@example.invalid"});
    git(root, {"config", "user.name", "t"});
    git(root, {"config", "commit.gpgsign", "false"});
    start(root.string());
    send(msg::DockTabSelected{BottomTab::SourceControl});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy() && app_->git.has_read(); }));
    ASSERT_EQ(app_->git.root(), root);
    ASSERT_FALSE(app_->git.entries().empty());
    for (const auto& entry : app_->git.entries())
        EXPECT_EQ(row_letter(entry, List::Changes), "U") << entry.path;

    send(msg::GitMarksToggled{List::Changes});
    const auto marked = app_->git.marked_paths(List::Changes);
    EXPECT_EQ(marked.size(), app_->git.entries().size());
    send(msg::Git{action::Stage{marked}});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_EQ(app_->git.last_error(), std::nullopt);
    EXPECT_TRUE(app_->git.marked_paths(List::Changes).empty()) << "marks of paths that left the list are dropped";
    for (const auto& entry : app_->git.entries())
        EXPECT_EQ(row_letter(entry, List::Staged), "A") << entry.path;

    send(msg::Git{action::Commit{"   "}});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_EQ(app_->git.last_error(), "Type a commit message first.");
    send(msg::GitMessageChanged{"first"});
    send(msg::Git{action::Commit{app_->git.commit_message}});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_EQ(app_->git.last_error(), std::nullopt);
    EXPECT_TRUE(app_->git.entries().empty())
        << "the clean tree shows \"Nothing to commit — the working tree is clean.\"";
    // The body is built for the clean tree without touching git again.
    (void)source_control::tab_view(*app_);
}

TEST_F(SourceControl, AFolderOutsideAnyRepositoryHasNoRoot) {
    GitService service;
    const auto outside = home_ / "plain";
    std::filesystem::create_directories(outside);
    service.set_folder(outside);
    ASSERT_TRUE(service.start(action::Refresh{}));
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    EXPECT_TRUE(service.has_read());
    EXPECT_EQ(service.root(), std::nullopt);
    EXPECT_TRUE(service.entries().empty());
}

} // namespace
} // namespace studio::app::testing
