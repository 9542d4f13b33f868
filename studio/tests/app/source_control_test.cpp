// The Source Control tab against real git: a repository made by git commands, with real merges for the
// conflicts, read by the git service off the interface thread, and the rows the tab derives from it.

#include "app/app_fixture.hpp"
#include "project/child_process.hpp"

#include <studio/app/source_control/source_control.hpp>
#include <studio/app/source_control/ops.hpp>

#include <core/process.hpp>

#include <functional>

#include <test_support/data_home.hpp>

namespace studio::app::testing {
namespace {

using namespace source_control;
using project::testing::run_program;

// Exercises the git service three ways: its parsers on literal bytes, a service owned by the test
// and run with start and wait, and the studio's own service driven by messages and ticks.
// Repositories are built and changed with plain git commands behind the service's back, so it
// learns of those changes at its next action. A job's results are read after wait, poll or ticking
// has taken it, and plain git or the file system often confirms what the service reports.
class SourceControl : public StudioFixture {
  protected:
    // A failed ASSERT leaves this helper but not its caller: the test is marked failed and goes on
    // with its next command, so the first failure reported is the one to look at. The argument
    // list is taken by value because the program name is put in front of it.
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
        // The identity and the signing switch are set in the repository itself, so the commits
        // below work whatever the user's own git configuration holds; a signing default there
        // could otherwise stop them.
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
        // Each branch renames dd.txt to another name. The merge then leaves three conflicted
        // paths: dd.txt deleted by both (DD), dd-main.txt added by us (AU) and dd-side.txt added
        // by them (UA).
        git(repo, {"mv", "dd.txt", "dd-side.txt"});
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-qm", "side"});
        git(repo, {"checkout", "-q", "main"});
        home_.write("repo/conflict.txt", "main\n");
        home_.write("repo/both.txt", "main\n");
        git(repo, {"mv", "dd.txt", "dd-main.txt"});
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-qm", "main"});
        // The merge must stop on its conflicts and exits non-zero, hence the allowed failure. It
        // is left unfinished, as the conflicted states live in the index until it is concluded.
        git(repo, {"merge", "-q", "side"}, true);
        // The ordinary changes come after the merge because git refuses to start one while the
        // index differs from HEAD. Staging the file and then writing it again gives a different
        // letter in each status column: A in the index, M in the working tree.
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

// One line as the tab would list it. The defaulted comparison lets a test compare whole lists, so
// a wrong order fails as well as a wrong letter or tone.
struct Row {
    std::string shown;
    std::string letter;
    LetterTone tone;
    friend bool operator==(const Row&, const Row&) = default;
};

// Applies the tab's own rules to the entries and keeps their order. The two lists are filtered
// separately, so one entry can give a row in both: am.txt is A among the staged rows and M among
// the changes.
std::vector<Row> rows_of(const std::vector<StatusEntry>& entries, List list) {
    std::vector<Row> rows;
    for (const auto& entry : entries) {
        if (list == List::Staged ? !in_staged(entry) : !in_changes(entry))
            continue;
        // The letter depends on the list as well as on the entry, since each list looks at its own
        // side of the status; the tone follows from the letter alone.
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
    // Nothing about the repository is checked before this wait succeeds, because git is read off
    // the calling thread.
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    ASSERT_TRUE(service.has_read());
    ASSERT_EQ(service.root(), repo);
    EXPECT_EQ(service.last_error(), std::nullopt);

    // Conflicted paths stand in both lists with the same mark, while am.txt and mm.txt appear in
    // both through their two status letters. Rows are in byte order of the current path:
    // dd-side.txt precedes dd.txt because '-' sorts before '.', and the rename is placed by its
    // new name.
    const std::vector<Row> staged{
        {"am.txt", "A", LetterTone::Ok},          {"both.txt", "!", LetterTone::Plain},
        {"conflict.txt", "!", LetterTone::Plain}, {"dd-main.txt", "!", LetterTone::Plain},
        {"dd-side.txt", "!", LetterTone::Plain},  {"dd.txt", "!", LetterTone::Plain},
        {"mm.txt", "M", LetterTone::Plain},       {"old.txt → renamed.txt", "R", LetterTone::Ok},
    };
    // The rename is absent here because the file was not touched after git mv, and untracked.txt
    // is absent from the staged rows because nothing of it is in the index.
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
    // Fields end in NUL, so names may hold spaces and newlines. When editing this literal, do not
    // let a name begin with a digit right after \0: the compiler would read the digit as part of
    // the octal escape.
    static constexpr char raw[] = "R  new name.txt\0old\nname.txt\0 D gone.txt\0D  staged-gone\0?? odd";
    // The length is given because construction from a plain C string would stop at the first NUL.
    // Subtracting 1 drops the literal's own terminator; with it, the last record would count as
    // complete and the test would see four entries.
    const std::string output(raw, sizeof raw - 1);
    const auto entries = parse_porcelain_z(output);
    ASSERT_EQ(entries.size(), 3u) << "a record without its NUL is left out";
    // A rename takes two fields, the new path first and the old one after it, so the four
    // terminated fields make three entries. The newline in the old name has to survive.
    EXPECT_EQ(entries[0], (StatusEntry{"new name.txt", "old\nname.txt", 'R', ' '}));
    EXPECT_EQ(row_letter(entries[1], List::Changes), "D");
    EXPECT_EQ(letter_tone("D"), LetterTone::Danger);
    // A blank first column keeps the entry out of the staged list; the blank second column of the
    // next entry keeps that one out of the changes.
    EXPECT_FALSE(in_staged(entries[1]));
    EXPECT_TRUE(in_staged(entries[2]));
    EXPECT_FALSE(in_changes(entries[2]));
    EXPECT_EQ(row_letter(entries[2], List::Staged), "D");
    EXPECT_EQ(letter_tone("C"), LetterTone::Ok);
    EXPECT_EQ(letter_tone("T"), LetterTone::Plain);
}

TEST(SourceControlStatus, BranchRecordsGiveTheBranchLabel) {
    struct Case {
        std::string_view header;
        BranchState state;
        std::string_view label;
    };
    // The state lists name, upstream, ahead, behind and whether there are no commits yet. A gone
    // upstream keeps its name with both counts at 0, a count that is no number is read as 0, and
    // "+7" is read as 7. The label leaves out zero counts, so behind 7 with ahead 0 gives "main
    // ↓7".
    const std::vector<Case> cases{
        {"main...origin/main [ahead 2, behind 1]", {"main", "origin/main", 2, 1, false}, "main ↑2 ↓1"},
        {"main...origin/main [gone]", {"main", "origin/main", 0, 0, false}, "main"},
        {"main...origin/main [behind +7]", {"main", "origin/main", 0, 7, false}, "main ↓7"},
        {"main...origin/main [ahead x]", {"main", "origin/main", 0, 0, false}, "main"},
        {"No commits yet on main", {"main", std::nullopt, 0, 0, true}, "main (no commits yet)"},
        {"topic", {"topic", std::nullopt, 0, 0, false}, "topic"},
    };
    for (const auto& c : cases) {
        const auto state = parse_branch_header(c.header);
        EXPECT_EQ(state, c.state) << c.header;
        EXPECT_EQ(branch_label(state), c.label) << c.header;
    }
    // A state that no header has filled still needs a label.
    EXPECT_EQ(branch_label(BranchState{}), "no branch");

    static constexpr char raw[] = "## main...origin/main [ahead 1]\0 M a.asm\0";
    BranchState branch;
    // With a branch to fill, the leading ## record goes there and the file records still become
    // entries, so one read of git's output gives both.
    const auto entries = parse_porcelain_z(std::string_view(raw, sizeof raw - 1), &branch);
    ASSERT_EQ(entries.size(), 1u) << "the branch record is not an entry";
    EXPECT_EQ(entries[0].path, "a.asm");
    EXPECT_EQ(branch.ahead, 1u);
}

// A clone of a local bare remote, worked on through the service while a second clone moves the remote on.
class SourceControlRemote : public SourceControl {
  protected:
    // Builds one starting commit, pushes it to the remote and clones it twice. Both clones begin
    // level with the remote, so a test can move either side on and know the exact ahead and behind
    // counts.
    void SetUp() override {
        SourceControl::SetUp();
        data_home_ = ::test_support::trash_data_home();
        remote_ = home_ / "remote.git";
        const auto seed = home_ / "seed";
        std::filesystem::create_directories(seed);
        // The remote is bare because git by default refuses a push to a branch that is checked
        // out.
        git(home_.path(), {"init", "-q", "--bare", "-b", "main", remote_.string()});
        git(seed, {"init", "-q", "-b", "main", "."});
        home_.write("seed/a.asm", "a\n");
        home_.write("seed/b.asm", "b\n");
        // The star is part of the file's name. Used as a git pattern, the same text would also
        // match a.asm and b.asm.
        home_.write("seed/*.asm", "star\n");
        commit_all(seed, "base");
        git(seed, {"push", "-q", remote_.string(), "main"});
        git(home_.path(), {"clone", "-q", remote_.string(), "work"});
        git(home_.path(), {"clone", "-q", remote_.string(), "other"});
        // Cloning does not copy a repository's local configuration, so each clone needs its own
        // identity before it can commit.
        for (const char* clone : {"work", "other"})
            identify(home_ / clone);
        work_ = home_ / "work";
        service_.set_folder(work_);
    }

    void identify(const std::filesystem::path& repo) {
        git(repo, {"config", "user.email", "t@example.invalid"});
        git(repo, {"config", "user.name", "t"});
        git(repo, {"config", "commit.gpgsign", "false"});
    }
    // Takes in untracked files too, and fails when nothing has changed, because git commit then
    // exits non-zero. Callers write a file first.
    void commit_all(const std::filesystem::path& repo, const std::string& message) {
        identify(repo);
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-qm", message});
    }
    // Runs one action through the service and waits for its status read.
    void run(GitAction action) {
        // A false start means another job is still running. These asserts end this helper alone,
        // so a test whose later steps depend on the action wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(service_.start(std::move(action)));
        ASSERT_TRUE(service_.wait(std::chrono::seconds(120)));
    }
    // Asks git directly, so the service's effect is checked without relying on its own parsing.
    // Untracked files are listed one by one instead of being folded into their folder.
    std::string status(const std::filesystem::path& repo) {
        return run_program({"git", "status", "--porcelain=v1", "--untracked-files=all"}, repo.string()).output;
    }
    // A failure comes back as text instead of stopping the test: the search for a path then fails
    // and prints the reason.
    std::string trash_list() {
        core::process::Command c{.program = "trash-list", .timeout = std::chrono::seconds(30)};
        // trash-list looks for the home trash below this variable, so it has to name the folder
        // the fixture set up and not the user's own.
        c.env["XDG_DATA_HOME"] = data_home_.string();
        c.env["LC_ALL"] = "C";
        auto out = core::process::run(c);
        return out ? out->out : "trash-list failed: " + out.error().message;
    }

    std::filesystem::path data_home_;
    std::filesystem::path remote_;
    std::filesystem::path work_;
    GitService service_;
};

TEST_F(SourceControlRemote, AFileNamedLikeAPatternIsStagedAndDiscardedAlone) {
    home_.write("work/a.asm", "a changed\n");
    home_.write("work/b.asm", "b changed\n");
    home_.write("work/*.asm", "star changed\n");
    // Had the name been expanded as a pattern, all three changed files would be staged. In the
    // expected status the M stands in the first column for *.asm and in the second for the other
    // two.
    run(action::Stage{{"*.asm"}});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    EXPECT_EQ(status(work_), "M  *.asm\n M a.asm\n M b.asm\n");

    // The change is staged by now, so discarding has to reset the index as well as the file; the
    // path vanishes from the status and its committed text is back.
    run(action::Discard{"*.asm"});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    EXPECT_EQ(status(work_), " M a.asm\n M b.asm\n");
    EXPECT_EQ(project::testing::read_file(work_ / "*.asm"), "star\n");
    EXPECT_EQ(project::testing::read_file(work_ / "a.asm"), "a changed\n");

    // A second discard finds the file equal to its commit and is reported as an error, not passed
    // over in silence.
    run(action::Discard{"*.asm"});
    EXPECT_EQ(service_.last_error(), "discarding: *.asm has no changes to discard");
}

TEST_F(SourceControlRemote, NewFilesAreDiscardedIntoTheTrash) {
    home_.write("work/untracked.asm", "only copy\n");
    home_.write("work/added.asm", "only copy too\n");
    // This file is known to the index but to no commit, so there is no earlier text to restore.
    // Its discard must also remove the index entry, which the empty status below confirms.
    git(work_, {"add", "added.asm"});
    run(action::Discard{"untracked.asm"});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    run(action::Discard{"added.asm"});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(work_ / "untracked.asm"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "added.asm"));
    EXPECT_EQ(status(work_), "");
    const auto trashed = trash_list();
    // trash-list prints the original location, so the full path is searched for; it shows that the
    // file can be put back where it was.
    EXPECT_NE(trashed.find((work_ / "untracked.asm").string()), std::string::npos) << trashed;
    EXPECT_NE(trashed.find((work_ / "added.asm").string()), std::string::npos) << trashed;
}

TEST_F(SourceControlRemote, CommitPushAndPullKeepAheadAndBehindWithTheRemote) {
    run(action::Refresh{});
    EXPECT_EQ(branch_label(service_.branch()), "main");
    EXPECT_EQ(service_.branch().upstream, "origin/main");

    home_.write("work/a.asm", "a from work\n");
    // The commit takes what is in the index, so the file is staged first. One local commit then
    // shows as ↑1 until the push brings the remote level.
    run(action::Stage{{"a.asm"}});
    run(action::Commit{"from work"});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    EXPECT_EQ(branch_label(service_.branch()), "main ↑1");

    run(action::Push{});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    EXPECT_EQ(branch_label(service_.branch()), "main");
    // Compares the commit ids themselves, so the push is proved by the remote's branch and not
    // just by the label.
    EXPECT_EQ(run_program({"git", "rev-parse", "main"}, remote_.string()).output,
              run_program({"git", "rev-parse", "HEAD"}, work_.string()).output);

    const auto other = home_ / "other";
    // The other clone must first take the commit pushed from work; without it, its own push would
    // not be a fast-forward and would be refused.
    git(other, {"pull", "-q", "--ff-only"});
    home_.write("other/b.asm", "b from other\n");
    commit_all(other, "from other");
    git(other, {"push", "-q"});
    // Git counts ahead and behind against the local copy of the remote branch. Without this fetch
    // the status would not yet know of the new commit and the label would stay "main".
    git(work_, {"fetch", "-q"});
    run(action::Refresh{});
    EXPECT_EQ(branch_label(service_.branch()), "main ↓1");

    run(action::Pull{});
    EXPECT_EQ(service_.last_error(), std::nullopt);
    EXPECT_EQ(branch_label(service_.branch()), "main");
    EXPECT_EQ(project::testing::read_file(work_ / "b.asm"), "b from other\n");
}

// Each action's error carries its label, and the status line follows the repository, against real git.
TEST_F(SourceControlRemote, ErrorsCarryTheActionsLabelAndTheSummaryFollowsTheTree) {
    // The cases share one repository and run in order, each starting from the tree the one before
    // it left. Reordering or removing one changes the expected summaries of those after it.
    struct Case {
        std::string_view name;
        std::function<void()> arrange;
        GitAction action;
        std::optional<std::string> error; // the whole text, or its start when `prefix_only`
        bool prefix_only;
        std::string summary; // when no error is expected
    };
    const auto other = home_ / "other";
    const std::vector<Case> cases{
        {"clean", [] {}, action::Refresh{}, std::nullopt, false, "main — clean"},
        {"a change", [&] { home_.write("work/a.asm", "a changed\n"); }, action::Refresh{}, std::nullopt, false,
         "main — 0 staged, 1 changed"},
        {"staged and changed again",
         [&] {
             // Stages the first text and then writes a second one, so a single file counts once as
             // staged and once as changed. The commit further down records the staged "a changed"
             // and leaves "a changed twice" as the one change.
             git(work_, {"add", "a.asm"});
             home_.write("work/a.asm", "a changed twice\n");
         },
         action::Refresh{}, std::nullopt, false, "main — 1 staged, 1 changed"},
        {"a blank message", [] {}, action::Commit{"  \t "}, "committing: a commit needs a message", false, ""},
        {"a commit", [] {}, action::Commit{"one"}, std::nullopt, false, "main ↑1 — 0 staged, 1 changed"},
        {"nothing to discard", [] {}, action::Discard{"b.asm"}, "discarding: b.asm has no changes to discard", false,
         ""},
        {"a path git does not know", [] {}, action::Stage{{"nope.asm"}},
         "staging: fatal: pathspec 'nope.asm' did not match any files", false, ""},
        {"a push the remote refuses",
         [&] {
             // The other clone publishes a commit that work does not have, while work holds its
             // own commit "one". The remote therefore refuses work's push as not a fast-forward.
             home_.write("other/b.asm", "b from other\n");
             commit_all(other, "from other");
             git(other, {"push", "-q"});
         },
         action::Push{}, "pushing: ", true, ""},
        {"a pull that cannot fast-forward",
         [&] {
             // With this the two histories are known to have split, one commit on each side, which
             // no fast-forward can join. The last case shows it as ↑1 ↓1.
             git(work_, {"fetch", "-q"});
         },
         action::Pull{}, "pulling: ", true, ""},
        {"the discard of a real change", [] {}, action::Discard{"a.asm"}, std::nullopt, false, "main ↑1 ↓1 — clean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Stops the whole table if the action did not run, since the later cases build on its
        // result.
        ASSERT_NO_FATAL_FAILURE(run(c.action));
        if (!c.error) {
            EXPECT_EQ(service_.last_error(), std::nullopt);
            EXPECT_EQ(service_.summary(), c.summary);
            continue;
        }
        // Must hold before the dereferences below; an empty optional would make them undefined.
        ASSERT_TRUE(service_.last_error());
        // Push and pull errors end in git's own words, which may vary between git versions, so the
        // label is compared and the rest just has to be there.
        if (c.prefix_only) {
            EXPECT_TRUE(service_.last_error()->starts_with(*c.error)) << *service_.last_error();
            EXPECT_GT(service_.last_error()->size(), c.error->size()) << "git's own line follows the label";
        } else {
            EXPECT_EQ(service_.last_error(), c.error);
        }
        EXPECT_EQ(service_.summary(), *service_.last_error()) << "the error is the status line";
    }
    // The discard went back to the text of commit "one", not to the seed's "a".
    EXPECT_EQ(project::testing::read_file(work_ / "a.asm"), "a changed\n") << "back to the committed text";
}

TEST_F(SourceControlRemote, ARefreshAskedDuringAJobRunsAfterItAndTheLineShowsTheJob) {
    home_.write("work/a.asm", "a changed\n");
    // Started without waiting, so that the requests below meet a running job.
    ASSERT_TRUE(service_.start(action::Stage{{"a.asm"}}));
    EXPECT_EQ(service_.summary(), "staging…");
    EXPECT_FALSE(service_.start(action::Push{})) << "other actions wait for nobody";
    // Returns false like the push, but the two differ: the refresh is kept and runs afterwards,
    // while the push is forgotten.
    EXPECT_FALSE(service_.start(action::Refresh{}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polled by hand to catch the moment between two jobs. The poll that returns true has taken
    // the finished stage and already started the pending refresh, which the next summary shows.
    while (!service_.poll())
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ(service_.summary(), "refreshing…") << "the pending refresh started when the stage was taken";
    ASSERT_TRUE(service_.wait(std::chrono::seconds(60)));
    EXPECT_EQ(service_.summary(), "main — 1 staged, 0 changed");
    EXPECT_EQ(status(work_), "M  a.asm\n") << "the push was dropped";
    EXPECT_EQ(run_program({"git", "rev-parse", "main"}, remote_.string()).output,
              run_program({"git", "rev-parse", "origin/main"}, work_.string()).output);

    GitService outside;
    // The same line serves before a folder is set and after a read that finds no repository.
    EXPECT_EQ(outside.summary(), "not a git repository");
    outside.set_folder(home_ / "data");
    ASSERT_TRUE(outside.start(action::Refresh{}));
    ASSERT_TRUE(outside.wait(std::chrono::seconds(60)));
    EXPECT_EQ(outside.summary(), "not a git repository");
}

// The Source Control tab reads the status again every 30 seconds while it is shown, by the service's clock.
TEST_F(SourceControl, TheShownTabReadsTheStatusAgainEveryThirtySeconds) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    git(root_, {"init", "-q", "-b", "main", "."});
    start(root_.string());
    // The time is moved by hand, so the test waits for no real seconds. The clock holds a
    // reference to this variable, and each += is visible to the service at once.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    app_->git.set_clock([&now] { return now; });
    // Showing the tab starts the first read. It comes after the clock is replaced, so its time is
    // measured by the same clock as the ticks below.
    send(msg::DockTabSelected{BottomTab::SourceControl});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy() && app_->git.has_read(); }));
    EXPECT_FALSE(app_->git.wants_periodic_read(GitService::PERIODIC_READ));

    home_.write("demo/late.asm", "late\n");
    // 29 seconds is one short of the limit; one more makes exactly 30, which already counts as
    // due. A tick at 29 must leave the service idle even though the new file is there.
    now += std::chrono::seconds(29);
    send(msg::Tick{});
    EXPECT_FALSE(app_->git.busy()) << "29 seconds after the last read";
    now += std::chrono::seconds(1);
    send(msg::Tick{});
    EXPECT_TRUE(app_->git.busy()) << "30 seconds after the last read";
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    // The file was written after the first read, so its entry proves that git was asked again.
    EXPECT_TRUE(std::ranges::any_of(app_->git.entries(), [](const auto& e) { return e.path == "late.asm"; }));

    // With another tab in front, time passes without reads.
    send(msg::DockTabSelected{BottomTab::Build});
    // Ten times the interval, so a read would be long overdue if the tab were still in front.
    now += std::chrono::minutes(5);
    send(msg::Tick{});
    EXPECT_FALSE(app_->git.busy());
}

TEST_F(SourceControl, UnstagingBeforeTheFirstCommitLeavesTheFileUntracked) {
    const auto repo = home_ / "fresh";
    std::filesystem::create_directories(repo);
    git(repo, {"init", "-q", "-b", "main", "."});
    home_.write("fresh/main.asm", "x\n");
    git(repo, {"add", "main.asm"});
    GitService service;
    service.set_folder(repo);
    ASSERT_TRUE(service.start(action::Unstage{{"main.asm"}}));
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    EXPECT_EQ(service.last_error(), std::nullopt);
    EXPECT_EQ(branch_label(service.branch()), "main (no commits yet)");
    ASSERT_EQ(service.entries().size(), 1u);
    EXPECT_EQ(service.entries()[0], (StatusEntry{"main.asm", std::nullopt, '?', '?'}));
    EXPECT_TRUE(std::filesystem::exists(repo / "main.asm"));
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
    // On an empty list the loop and the size comparison below would pass without checking
    // anything.
    ASSERT_FALSE(app_->git.entries().empty());
    for (const auto& entry : app_->git.entries())
        EXPECT_EQ(row_letter(entry, List::Changes), "U") << entry.path;

    // With nothing marked beforehand, the toggle marks the whole list, so the count of marked
    // paths equals the count of entries.
    send(msg::GitMarksToggled{List::Changes});
    const auto marked = app_->git.marked_paths(List::Changes);
    EXPECT_EQ(marked.size(), app_->git.entries().size());
    send(msg::Git{action::Stage{marked}});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_EQ(app_->git.last_error(), std::nullopt);
    EXPECT_TRUE(app_->git.marked_paths(List::Changes).empty()) << "marks of paths that left the list are dropped";
    for (const auto& entry : app_->git.entries())
        EXPECT_EQ(row_letter(entry, List::Staged), "A") << entry.path;

    // Spaces alone do not make a message. The refusal leaves the staged files as they are for the
    // commit that follows.
    send(msg::Git{action::Commit{"   "}});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_EQ(app_->git.last_error(), "committing: a commit needs a message");
    send(msg::GitMessageChanged{"first"});
    // The message is handed over from the studio's own field, and a commit that succeeds empties
    // that field.
    send(msg::Git{action::Commit{app_->git.commit_message}});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_EQ(app_->git.last_error(), std::nullopt);
    EXPECT_EQ(app_->git.commit_message, "");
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
    // Finding no repository still counts as a finished read, so this flag alone does not say there
    // is a root; the root has to be checked too.
    EXPECT_TRUE(service.has_read());
    EXPECT_EQ(service.root(), std::nullopt);
    EXPECT_TRUE(service.entries().empty());
}

} // namespace
} // namespace studio::app::testing
