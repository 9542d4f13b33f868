// Survey, references and baselines on repositories made by real git, checked against git's own answers.

#include "comparison/repository/baseline.hpp"
#include "comparison/repository/repo.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace editor::comparison;
using editor::testing::git_ok;
using editor::testing::GitRepo;
namespace e = editor::comparison::compare_error;

// Sends six candidates through one survey: four lie in the same repository and must be grouped,
// two must be refused, and a refusal must not spoil the rest.
TEST(RepositorySurvey, GroupsCandidatesAndRefusesWhatCannotBeCompared) {
    GitRepo repo;
    repo.write("src/a.asm", "rts\n");
    std::string head = repo.commit_all("one");
    editor::testing::TempFolder outside;
    // A ".git" that git itself reports as bare; a bare repository without one is not found at all.
    editor::testing::TempFolder bare_home;
    std::string bare = bare_home / "b";
    std::filesystem::create_directories(bare);
    git_ok(bare, {"init", "-q", "--bare", ".git"});

    // The third entry is the first with a slash added and must not appear twice. The fourth is a
    // file, for which git has to be asked from a folder. That is why four candidates leave three
    // paths in the group.
    std::vector<RepoCandidate> candidates{
        {WirePath{repo.root()}, "repo"},
        {WirePath{repo.path("src")}, "src"},
        {WirePath{repo.root() + "/"}, std::nullopt},
        {WirePath{repo.path("src/a.asm")}, std::nullopt},
        {WirePath{outside.path()}, "outside"},
        {WirePath{bare}, "bare"},
    };
    auto result = repo::survey(candidates);
    ASSERT_TRUE(result) << debug(result.error());
    ASSERT_EQ(result->repositories.size(), 1u);
    const Repository& found = result->repositories[0];
    // The expected paths come from git, since the temporary folder may be spelled differently from
    // the path git reports.
    EXPECT_EQ(found.root.path, git_ok(repo.root(), {"rev-parse", "--show-toplevel"}));
    EXPECT_EQ(found.git_dir.path, git_ok(repo.root(), {"rev-parse", "--absolute-git-dir"}));
    EXPECT_EQ(found.kind, RepositoryKind::Main);
    EXPECT_EQ(found.head, (HeadState{head_state::Branch{"main", CommitId{head}}}));
    EXPECT_EQ(found.candidates, (std::vector<WirePath>{WirePath{repo.root()}, WirePath{repo.path("src")},
                                                       WirePath{repo.path("src/a.asm")}}));
    // Failures keep the order of the candidates and carry their labels, so the caller can tell
    // which one was refused.
    ASSERT_EQ(result->failures.size(), 2u);
    EXPECT_EQ(result->failures[0].refusal.display(), "not inside a git repository");
    EXPECT_EQ(result->failures[0].label, "outside");
    EXPECT_EQ(result->failures[1].refusal.display(), "a bare repository has no working tree to compare");

    // No candidates is a valid question with an empty answer, not an error.
    auto empty = repo::survey({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->repositories.empty() && empty->failures.empty());
}

TEST(RepositorySurvey, TellsWorktreesSubmodulesAndUnbornHeads) {
    GitRepo repo;
    repo.write("a", "a\n");
    std::string head = repo.commit_all("one");
    std::string linked = repo.folder() / "linked";
    // main is already checked out in the first working tree, so the second one is detached at the
    // same commit. This gives the detached head expected below.
    repo.git({"worktree", "add", "-q", "--detach", linked});

    GitRepo inner;
    inner.write("x", "x\n");
    inner.commit_all("inner");
    // Git by default refuses to clone a submodule from a local path, so the file protocol is
    // allowed for this one command.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.root(), "sub"});

    // Has no commit, so its HEAD names a branch that does not exist yet.
    GitRepo unborn;

    auto result = repo::survey({{WirePath{linked}, std::nullopt},
                                {WirePath{repo.path("sub")}, std::nullopt},
                                {WirePath{unborn.root()}, std::nullopt}});
    ASSERT_TRUE(result) << debug(result.error());
    ASSERT_EQ(result->repositories.size(), 3u);
    EXPECT_EQ(result->repositories[0].kind, RepositoryKind::Worktree);
    EXPECT_EQ(result->repositories[0].head, (HeadState{head_state::Detached{CommitId{head}}}));
    // A linked worktree has its own git folder but shares the common one, which is the main
    // repository's .git.
    EXPECT_EQ(result->repositories[0].common_dir.path, std::filesystem::canonical(repo.path(".git")).string());
    EXPECT_EQ(result->repositories[1].kind, RepositoryKind::Submodule);
    EXPECT_EQ(result->repositories[2].head, (HeadState{head_state::Unborn{}}));
}

TEST(RepositorySurvey, WithoutGitTheWholeSurveyFails) {
    GitRepo repo;
    const char* old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    ::setenv("PATH", "/nonexistent-tamlore", 1);
    // Two candidates, yet one error for the whole call: without git nothing can be said about
    // either, so this is no per-candidate failure. PATH is restored before the first ASSERT, which
    // could return early.
    auto result = repo::survey({{WirePath{repo.root()}, std::nullopt}, {WirePath{repo.root()}, std::nullopt}});
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<e::GitUnavailable>(result.error())) << debug(result.error());
}

TEST(References, ListBranchesLikeForEachRef) {
    GitRepo origin;
    origin.write("a", "a\n");
    origin.commit_all("one");
    origin.git({"branch", "feature/x"});
    // The tag must not show up in the listing, which covers local and remote-tracking branches.
    origin.git({"tag", "v1"});

    editor::testing::TempFolder place;
    std::string clone = place / "clone";
    git_ok(place.path(), {"clone", "-q", origin.root(), clone});
    git_ok(clone, {"branch", "-q", "topic"});

    auto listing = repo::references(clone);
    ASSERT_TRUE(listing) << debug(listing.error());
    // Git's own list is the yardstick. The names are later compared as one string, so their order
    // has to match too, not just the set.
    std::string expected = git_ok(clone, {"for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes"});
    std::string ours;
    for (const Reference& ref : listing->references) {
        ours += ref.refname + "\n";
    }
    // git also lists origin/HEAD, a symbolic reference we skip.
    std::string without_symbolic;
    std::istringstream lines(expected + "\n");
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "refs/remotes/origin/HEAD") {
            without_symbolic += line + "\n";
        }
    }
    EXPECT_EQ(ours, without_symbolic);
    EXPECT_EQ(listing->suggested, "main");
    // The first entry is main because local branches come before remote ones and "main" sorts
    // before "topic". The origin's feature/x exists in the clone only as a remote-tracking branch.
    const Reference& main_ref = listing->references[0];
    EXPECT_EQ(main_ref.name, "main");
    EXPECT_TRUE(main_ref.head);
    // Cloning sets this upstream by itself.
    EXPECT_EQ(main_ref.upstream, "origin/main");
    EXPECT_EQ(main_ref.commit.text, git_ok(clone, {"rev-parse", "main"}));

    // "main" only as a remote-tracking branch: nothing suggested.
    git_ok(clone, {"checkout", "-q", "topic"});
    // Git refuses to delete the branch that is checked out, hence the switch to topic first.
    // origin/main remains.
    git_ok(clone, {"branch", "-q", "-D", "main"});
    auto remote_only = repo::references(clone);
    ASSERT_TRUE(remote_only);
    EXPECT_FALSE(remote_only->suggested);

    editor::testing::TempFolder outside;
    auto refused = repo::references(outside.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (CompareError{e::NotARepository{WirePath{outside.path()}}}));
}

TEST(Baseline, ResolvesNamesAndRefusesWhatGitWouldMisread) {
    GitRepo repo;
    repo.write("a", "1\n");
    std::string first = repo.commit_all("one");
    repo.write("a", "2\n");
    std::string second = repo.commit_all("two");
    // An annotated tag is an object of its own, so resolving "release" must go on to the commit it
    // points at.
    repo.git({"tag", "-a", "-m", "annotated", "release"});
    repo.git({"branch", "feature/x"});
    // Writes the remote-tracking references by hand, without a remote. "origin" then resolves
    // through the symbolic origin/HEAD to origin/dev, and so to the first commit.
    repo.git({"update-ref", "refs/remotes/origin/dev", first});
    repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/dev"});
    std::string tree = repo.git({"rev-parse", "HEAD^{tree}"});

    auto direct = [&](const std::string& rev) { return baseline::resolve(repo.root(), rev, ComparisonMode::Direct); };
    auto ok = direct("main");
    ASSERT_TRUE(ok) << debug(ok.error());
    EXPECT_EQ(ok->reference, "refs/heads/main");
    EXPECT_EQ(ok->commit.text, second);
    // In direct mode the chosen commit is itself the one compared against, and HEAD plays no part,
    // so head stays empty.
    EXPECT_EQ(ok->compared, ok->commit);
    EXPECT_FALSE(ok->head);

    EXPECT_EQ(direct("origin/dev")->reference, "refs/remotes/origin/dev");
    EXPECT_EQ(direct("origin")->reference, "refs/remotes/origin/HEAD");
    EXPECT_EQ(direct("origin")->commit.text, first);
    EXPECT_EQ(direct("refs/heads/main")->reference, "refs/heads/main");
    EXPECT_EQ(direct("release")->commit.text, second);
    EXPECT_EQ(direct("HEAD~1")->commit.text, first);
    // Expressions such as HEAD~1 or main@{0}, and HEAD itself, give a commit but no reference
    // name, so the field stays empty.
    EXPECT_FALSE(direct("HEAD~1")->reference);
    EXPECT_FALSE(direct("HEAD")->reference);
    EXPECT_FALSE(direct("main@{0}")->reference);

    // Rejected means that the text itself breaks a rule; unknown means that it names no commit.
    // "feature" is merely the first part of feature/x, and "HEAD~1..main" is a range, not one
    // revision. The bytes c2 90 are the UTF-8 form of U+0090, a control character outside ASCII,
    // so the check must look at characters and not at single bytes.
    const std::pair<std::string, CompareError> refused[] = {
        {"", e::ReferenceRejected{"", "a revision is required"}},
        {" main", e::ReferenceRejected{" main", "it begins or ends with whitespace"}},
        {"-all", e::ReferenceRejected{"-all", "a revision cannot begin with `-`, which git would read as an option"}},
        {"ma\x01in", e::ReferenceRejected{"ma\x01in", "it contains control characters"}},
        {"feature", e::ReferenceUnknown{"feature"}},
        {"nothing-here", e::ReferenceUnknown{"nothing-here"}},
        {"HEAD~1..main", e::ReferenceUnknown{"HEAD~1..main"}},
        {"main ", e::ReferenceRejected{"main ", "it begins or ends with whitespace"}},
        {"ma\x7fin", e::ReferenceRejected{"ma\x7fin", "it contains control characters"}},
        {"ma\xc2\x90in", e::ReferenceRejected{"ma\xc2\x90in", "it contains control characters"}},
        {tree, e::ReferenceNotACommit{tree, "tree"}},
    };
    for (const auto& [rev, error] : refused) {
        auto result = direct(rev);
        ASSERT_FALSE(result) << rev;
        EXPECT_EQ(result.error(), error) << debug(result.error());
    }

    // Made last, because from here on plain "main" means two things and the checks above would
    // fail. The tag comes first in the error, as in git's own lookup order.
    repo.git({"tag", "main"});
    auto ambiguous = direct("main");
    ASSERT_FALSE(ambiguous);
    EXPECT_EQ(ambiguous.error(), (CompareError{e::ReferenceAmbiguous{"main", {"refs/tags/main", "refs/heads/main"}}}));
}

// side and main each add one commit on top of base. Comparing main with side must therefore use
// base, while commit still holds the tip of side and head the tip of main.
TEST(Baseline, SinceTheCommonAncestor) {
    GitRepo repo;
    repo.write("a", "base\n");
    std::string base = repo.commit_all("base");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("a", "side\n");
    std::string side = repo.commit_all("side");
    repo.git({"checkout", "-q", "main"});
    repo.write("b", "main\n");
    std::string head = repo.commit_all("main");

    auto since = baseline::resolve(repo.root(), "side", ComparisonMode::SinceCommonAncestor);
    ASSERT_TRUE(since) << debug(since.error());
    EXPECT_EQ(since->commit.text, side);
    EXPECT_EQ(since->head, CommitId{head});
    EXPECT_EQ(since->compared.text, git_ok(repo.root(), {"merge-base", "--all", "side", "HEAD"}));
    EXPECT_EQ(since->compared.text, base);

    // Unrelated histories.
    repo.git({"checkout", "-q", "--orphan", "lonely"});
    // An orphan checkout keeps the old files staged. Clearing them leaves c as the sole content of
    // a history with no parent.
    repo.git({"rm", "-q", "-rf", "."});
    repo.write("c", "c\n");
    std::string lonely = repo.commit_all("lonely");
    auto unrelated = baseline::resolve(repo.root(), "main", ComparisonMode::SinceCommonAncestor);
    ASSERT_FALSE(unrelated);
    // The error names the chosen commit first and HEAD second; the message shortens both ids to
    // nine characters.
    EXPECT_EQ(unrelated.error(), (CompareError{e::NoMergeBase{CommitId{head}, CommitId{lonely}}}));
    EXPECT_EQ(display(unrelated.error()),
              head.substr(0, 9) + " and HEAD (" + lonely.substr(0, 9) + ") share no common ancestor");
}

// Builds two branches that each merged the other's first commit. "main 1" and "other 1" are then
// both common ancestors, and neither is an ancestor of the other, so there is no single best base.
TEST(Baseline, CrissCrossMergesHaveNoSingleBase) {
    GitRepo repo;
    repo.write("a", "0\n");
    repo.commit_all("root");
    repo.git({"branch", "other"});
    repo.write("m", "1\n");
    repo.commit_all("main 1");
    repo.git({"checkout", "-q", "other"});
    repo.write("o", "1\n");
    repo.commit_all("other 1");
    repo.git({"merge", "-q", "--no-edit", "main"});
    repo.git({"checkout", "-q", "main"});
    // Merges other~1, which is "other 1", and not the tip. The tip already contains "main 1", so
    // merging it would just move main forward and leave one common base.
    repo.git({"merge", "-q", "--no-edit", "other~1"});
    repo.write("m", "2\n");
    repo.commit_all("main 2");
    repo.git({"checkout", "-q", "other"});
    repo.write("o", "2\n");
    repo.commit_all("other 2");
    repo.git({"checkout", "-q", "main"});

    auto result = baseline::resolve(repo.root(), "other", ComparisonMode::SinceCommonAncestor);
    ASSERT_FALSE(result);
    auto* several = std::get_if<e::MultipleMergeBases>(&result.error());
    ASSERT_NE(several, nullptr) << debug(result.error());
    // The bases must be the ones git lists, in the same order.
    std::string bases = git_ok(repo.root(), {"merge-base", "--all", "other", "HEAD"});
    std::string ours;
    for (const CommitId& id : several->bases) {
        ours += (ours.empty() ? "" : "\n") + id.text;
    }
    EXPECT_EQ(ours, bases);
}

TEST(Baseline, UnbornHeadStillResolvesBranchesDirectly) {
    GitRepo origin;
    origin.write("a", "a\n");
    std::string commit = origin.commit_all("one");
    GitRepo repo;
    // Fetching creates a branch in a repository that has no commit of its own, so HEAD still
    // points at a branch that does not exist.
    repo.git({"fetch", "-q", origin.root(), "main:refs/heads/elsewhere"});
    auto direct = baseline::resolve(repo.root(), "elsewhere", ComparisonMode::Direct);
    ASSERT_TRUE(direct) << debug(direct.error());
    EXPECT_EQ(direct->commit.text, commit);
    // The same branch that resolves directly fails here, because a common ancestor needs a HEAD
    // commit as its second side.
    auto since = baseline::resolve(repo.root(), "elsewhere", ComparisonMode::SinceCommonAncestor);
    ASSERT_FALSE(since);
    EXPECT_EQ(since.error(), (CompareError{e::HeadUnborn{WirePath{repo.root()}}}));
}

TEST(Baseline, Sha256Repositories) {
    GitRepo repo({"--object-format=sha256"});
    repo.write("a", "a\n");
    std::string commit = repo.commit_all("one");
    // Makes sure git really used SHA-256, whose ids have 64 hex digits; otherwise the rest would
    // prove nothing.
    ASSERT_EQ(commit.size(), 64u);
    auto direct = baseline::resolve(repo.root(), "main", ComparisonMode::Direct);
    ASSERT_TRUE(direct) << debug(direct.error());
    EXPECT_EQ(direct->commit.text, commit);
    EXPECT_TRUE(baseline::verify(repo.root(), direct->commit));
    // Well formed and of the right length, but no such object exists, so the answer is that the
    // commit is gone rather than that the id is bad.
    auto gone = baseline::verify(repo.root(), CommitId{std::string(64, 'a')});
    ASSERT_FALSE(gone);
    EXPECT_TRUE(std::holds_alternative<e::BaselineCommitGone>(gone.error()));
}

// A git printing garbage, or never answering, gives the Part's error and nothing else.
TEST(Baseline, GarbageOrSilenceFromGitIsRefused) {
    GitRepo repo;
    repo.write("a", "a\n");
    repo.commit_all("one");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("a", "side\n");
    repo.commit_all("side");
    repo.git({"checkout", "-q", "main"});
    // Shortened only after the repository is built; the sleeping case below then ends after one
    // second instead of thirty.
    editor::testing::ShortLimits limits;
    auto since = [&] { return baseline::resolve(repo.root(), "side", ComparisonMode::SinceCommonAncestor); };
    auto direct = [&] { return baseline::resolve(repo.root(), "side", ComparisonMode::Direct); };
    auto listing = [&]() -> plumbing::Result<ReferenceListing> { return repo::references(repo.root()); };
    // prelude is shell text placed in front of the wrapped git, run is the call under test, and
    // error is the exact message shown to the user.
    struct Case {
        std::string prelude;
        std::function<plumbing::Result<void>()> run;
        std::string error;
    };
    // Drops the value and keeps the error, so calls with different result types fit the one
    // signature in the table.
    auto discard = [](auto f) {
        return [f]() -> plumbing::Result<void> {
            auto r = f();
            if (!r) {
                return std::unexpected(r.error());
            }
            return {};
        };
    };
    // Each pattern matches one command in the full argument list and leaves the others to real
    // git. This matters for merge-base, which is reached only after the revision has resolved
    // properly. "12345" is made of hex digits but is too short for an id.
    const Case cases[] = {
        {"case \"$*\" in *\"rev-parse --verify --quiet refs/heads/side^{commit}\"*) echo garbage; exit 0;; esac\n",
         discard(direct), "git rev-parse produced unreadable output: not an object id: \"garbage\\n\""},
        {"case \"$*\" in *\"merge-base --all\"*) echo garbage; exit 0;; esac\n", discard(since),
         "git merge-base produced unreadable output: not an object id: \"garbage\""},
        {"case \"$*\" in *\"merge-base --all\"*) exec sleep 30;; esac\n", discard(since),
         "git merge-base was terminated: no answer within 1 seconds"},
        {"case \"$*\" in *for-each-ref*) echo garbage; exit 0;; esac\n", discard(listing),
         "git for-each-ref produced unreadable output: expected 6 fields, got 1"},
        {"case \"$*\" in *\"rev-parse --verify --quiet HEAD\"*) echo 12345; exit 0;; esac\n", discard(listing),
         "git rev-parse HEAD produced unreadable output: not an object id: \"12345\""},
    };
    for (const Case& c : cases) {
        editor::testing::StandInGit git(editor::testing::StandInGit::wrapping(c.prelude));
        auto result = c.run();
        ASSERT_FALSE(result) << c.prelude;
        EXPECT_EQ(display(result.error()), c.error);
    }
}

} // namespace
