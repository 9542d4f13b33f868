/*
 * Resolves folders to git repositories and reads their HEADs and branches by running git and
 * parsing what it prints. locate turns one folder into a Located or a refusal, survey collects
 * such answers for many candidates and groups those with the same root, and require turns a
 * refusal into an error for callers that need one repository. The same split runs through the
 * code: trouble with one folder becomes a CandidateRefusal, while a git that cannot be run ends
 * the whole call. head_state expects the root that locate found, so it runs after it.
 */
#include "repo.hpp"

#include <editor/fs_agent/ops.hpp>

#include <core/git/git.hpp>
#include <core/io_error.hpp>
#include <core/path_components.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>

namespace editor::comparison::repo {
namespace {

using plumbing::Result;

// The views point into `text`, which must outlive them. Only empty lines are dropped, so
// "a\n\nb\n" gives "a" and "b", while a line of spaces is kept.
std::vector<std::string_view> nonblank_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // After a trailing newline `start` equals the size; substr still accepts that and gives an
    // empty line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty()) {
            out.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string trimmed(std::string_view s) {
    return std::string(core::utf8::trim(s));
}

// A folder's git run that may fail per candidate: a start failure or refusal becomes its refusal.
using Run = std::variant<plumbing::Finished, CandidateRefusal>;

// An exit status other than 0 becomes a refusal carrying git's message, so callers find either a
// successful run or a refusal in the value. The error channel holds only what per_candidate passes
// on.
Result<Run> candidate_run(const std::string& folder, std::vector<std::string> args) {
    auto finished = plumbing::run(folder, "rev-parse", std::move(args));
    if (!finished) {
        auto refusal = TAMLORE_TRY(per_candidate(finished.error()));
        return Run{refusal};
    }
    if (finished->status != 0) {
        return Run{CandidateRefusal::git_refused(finished->message())};
    }
    return Run{std::move(*finished)};
}

// Trimming removes the newline git prints after its answer, so an empty result means that git
// reported nothing; head_state relies on this.
Result<std::string> commit_text(std::string_view out, std::string_view operation) {
    auto text = TAMLORE_TRY(plumbing::text_from_bytes(out, operation));
    return trimmed(text);
}

} // namespace

bool same_path(const std::string& a, const std::string& b) {
    return core::path_components(a) == core::path_components(b);
}

// Falls back to the path as given when it cannot be resolved, so the result is not certain to be
// canonical.
std::string real(const std::string& path) {
    auto resolved = fs_agent::ops::canonicalize(path);
    return resolved ? *resolved : path;
}

// The returned value is the refusal; the error means that the caller must stop. A missing git
// would fail for the next folder too, so it stays an error, and the kinds not named here are
// refused with their display text.
Result<CandidateRefusal> per_candidate(CompareError error) {
    if (std::holds_alternative<compare_error::GitUnavailable>(error)) {
        return std::unexpected(std::move(error));
    }
    if (auto* failed = std::get_if<compare_error::GitFailed>(&error)) {
        return CandidateRefusal::git_refused(failed->message);
    }
    if (auto* io = std::get_if<compare_error::Io>(&error)) {
        return CandidateRefusal::failed(io->message);
    }
    return CandidateRefusal::git_refused(display(error));
}

Result<Located_or_refused> locate(const std::string& folder) {
    auto start = core::git::find_repo_root(folder);
    if (!start) {
        return Located_or_refused{CandidateRefusal::not_a_repository()};
    }
    const std::string f = start->native();

    // Bareness is asked in a run of its own because --show-toplevel fails without a working tree,
    // which would hide the real reason behind a general git refusal.
    auto shape = TAMLORE_TRY(candidate_run(f, {"--is-bare-repository", "--show-superproject-working-tree"}));
    if (auto* refusal = std::get_if<CandidateRefusal>(&shape)) {
        return Located_or_refused{*refusal};
    }
    // The views point into the output held by `shape`. Git prints a superproject line only when
    // there is one, so "false" alone is an ordinary repository and "false" followed by a path is a
    // submodule.
    auto shape_lines = nonblank_lines(std::get<plumbing::Finished>(shape).stdout_bytes);
    if (!shape_lines.empty() && shape_lines[0] == "true") {
        return Located_or_refused{CandidateRefusal::bare()};
    }
    bool superproject = shape_lines.size() > 1;

    auto where = TAMLORE_TRY(candidate_run(f, {"--show-toplevel", "--absolute-git-dir", "--git-common-dir"}));
    if (auto* refusal = std::get_if<CandidateRefusal>(&where)) {
        return Located_or_refused{*refusal};
    }
    auto lines = nonblank_lines(std::get<plumbing::Finished>(where).stdout_bytes);
    if (lines.size() < 3) {
        return Located_or_refused{CandidateRefusal::git_refused("rev-parse did not report a working tree")};
    }
    WirePath top = plumbing::path_from_bytes(lines[0]);
    WirePath git_dir = plumbing::path_from_bytes(lines[1]);
    WirePath common = plumbing::path_from_bytes(lines[2]);

    Located found;
    // Git may answer with a relative path such as ".git", meant from the folder it ran in. Joining
    // handles both forms, since an absolute right-hand path replaces `f`.
    found.common_dir = WirePath{real((std::filesystem::path(f) / common.path).native())};
    // An unresolvable root is refused instead of kept as spelled, because survey compares roots to
    // recognise the same repository.
    auto root = fs_agent::ops::canonicalize(top.path);
    if (!root) {
        return Located_or_refused{CandidateRefusal::failed(core::os_error_text(root.error()))};
    }
    found.root = WirePath{*root};
    found.git_dir = git_dir;
    if (superproject) {
        found.kind = RepositoryKind::Submodule;
    } else {
        // A linked worktree has its own git directory below the shared one, so the two differ,
        // while in the main tree they are the same. Both are resolved before the comparison so
        // that a link in the path does not make a main tree look like a worktree.
        found.kind = real(git_dir.path) == found.common_dir.path ? RepositoryKind::Main : RepositoryKind::Worktree;
    }
    return Located_or_refused{std::move(found)};
}

// Failed leaves the switch and becomes the Io error below it; the other kinds return their own
// error.
Result<Located> require(const std::string& folder) {
    auto located = TAMLORE_TRY(locate(folder));
    if (auto* found = std::get_if<Located>(&located)) {
        return std::move(*found);
    }
    const auto& refusal = std::get<CandidateRefusal>(located);
    switch (refusal.kind) {
    case CandidateRefusal::Kind::NotARepository:
        return std::unexpected(compare_error::NotARepository{WirePath{folder}});
    case CandidateRefusal::Kind::Bare:
        return std::unexpected(compare_error::BareRepository{WirePath{folder}});
    case CandidateRefusal::Kind::GitRefused:
        return std::unexpected(compare_error::GitFailed{"rev-parse", std::nullopt, refusal.text});
    case CandidateRefusal::Kind::Failed:
        break;
    }
    return std::unexpected(compare_error::Io{"canonicalize", WirePath{folder}, refusal.text});
}

Result<HeadState> head_state(const std::string& root) {
    auto verify = TAMLORE_TRY(plumbing::run(root, "rev-parse", {"--verify", "--quiet", "HEAD"}));
    // With --quiet, rev-parse exits with 1 and prints nothing when HEAD names no commit yet.
    // Allowing that status lets the empty answer below mean an unborn branch.
    auto verified = TAMLORE_TRY(std::move(verify).allow({1}));
    auto head = TAMLORE_TRY(commit_text(verified, "rev-parse HEAD"));
    if (head.empty()) {
        return HeadState{head_state::Unborn{}};
    }
    auto commit = CommitId::parse(head);
    if (!commit) {
        return std::unexpected(plumbing::unreadable("rev-parse HEAD", "not an object id: " + plumbing::quoted(head)));
    }
    auto symbolic = TAMLORE_TRY(plumbing::run(root, "symbolic-ref", {"--quiet", "--short", "HEAD"}));
    // Here status 1 means that HEAD is not a symbolic ref, so an empty name is a detached HEAD at
    // the commit just read.
    auto branch_out = TAMLORE_TRY(std::move(symbolic).allow({1}));
    auto branch = TAMLORE_TRY(commit_text(branch_out, "symbolic-ref HEAD"));
    if (branch.empty()) {
        return HeadState{head_state::Detached{*commit}};
    }
    return HeadState{head_state::Branch{branch, *commit}};
}

// A refused candidate is recorded and the loop goes on, but an error from locate or head_state
// discards the whole survey.
Result<SurveyResult> survey(const std::vector<RepoCandidate>& candidates) {
    SurveyResult result;
    for (const RepoCandidate& candidate : candidates) {
        auto located = TAMLORE_TRY(locate(candidate.path.path));
        if (auto* refusal = std::get_if<CandidateRefusal>(&located)) {
            result.failures.push_back({candidate.path, candidate.label, *refusal});
            continue;
        }
        auto& found = std::get<Located>(located);
        // Points into result.repositories, which may move its elements when it grows, so the
        // pointer is found afresh for each candidate.
        Repository* repo = nullptr;
        for (Repository& known : result.repositories) {
            if (same_path(known.root.path, found.root.path)) {
                repo = &known;
                break;
            }
        }
        if (!repo) {
            // HEAD is read once per repository, when its first candidate turns up; later
            // candidates with that root only add their path.
            auto head = TAMLORE_TRY(head_state(found.root.path));
            result.repositories.push_back({found.root, found.git_dir, found.common_dir, found.kind, head, {}});
            repo = &result.repositories.back();
        }
        bool listed = false;
        for (const WirePath& known : repo->candidates) {
            listed = listed || same_path(known.path, candidate.path.path);
        }
        if (!listed) {
            repo->candidates.push_back(candidate.path);
        }
    }
    return result;
}

Result<ReferenceListing> references(const std::string& folder) {
    auto located = TAMLORE_TRY(require(folder));
    ReferenceListing listing;
    listing.root = located.root;
    auto head = TAMLORE_TRY(head_state(located.root.path));
    listing.head = head;
    // One ref per line with its fields parted by NUL. Ref names can hold neither NUL nor newline,
    // so both splits are unambiguous.
    auto out = TAMLORE_TRY(plumbing::run_ok(
        located.root.path, "for-each-ref",
        {"--format=%(refname)%00%(objectname)%00%(refname:short)%00%(upstream:short)%00%(HEAD)%00%(symref)",
         "refs/heads", "refs/remotes"}));
    for (std::string_view line : nonblank_lines(out)) {
        auto fields = plumbing::nul_fields(line);
        // Empty fields count too: a branch without an upstream still has to yield six.
        if (fields.size() != 6) {
            return std::unexpected(
                plumbing::unreadable("for-each-ref", fmt::format("expected 6 fields, got {}", fields.size())));
        }
        // A symbolic ref such as refs/remotes/origin/HEAD only points at another ref, so listing
        // it would show that branch twice.
        if (!fields[5].empty()) {
            continue;
        }
        std::vector<std::string> texts;
        // The sixth field is known to be empty by now, so five are converted.
        for (std::size_t i = 0; i < 5; ++i) {
            auto text = TAMLORE_TRY(plumbing::text_from_bytes(fields[i], "for-each-ref"));
            texts.push_back(std::move(text));
        }
        Reference ref;
        ref.refname = texts[0];
        if (ref.refname.starts_with("refs/heads/")) {
            ref.kind = ReferenceKind::Local;
        } else if (ref.refname.starts_with("refs/remotes/")) {
            ref.kind = ReferenceKind::Remote;
        } else {
            continue;
        }
        auto commit = CommitId::parse(trimmed(texts[1]));
        if (!commit) {
            return std::unexpected(
                plumbing::unreadable("for-each-ref", "not an object id: " + plumbing::quoted(texts[1])));
        }
        ref.commit = *commit;
        if (!texts[3].empty()) {
            ref.upstream = texts[3];
        }
        // Git prints "*" for the branch checked out in this working tree and a space for the
        // others.
        ref.head = texts[4] == "*";
        ref.name = texts[2];
        listing.references.push_back(std::move(ref));
    }
    for (const Reference& ref : listing.references) {
        // Only a local branch counts, so "origin/main" alone leaves the suggestion at its default.
        if (ref.kind == ReferenceKind::Local && ref.name == "main") {
            listing.suggested = "main";
        }
    }
    return listing;
}

} // namespace editor::comparison::repo
