/*
 * Plain value records that carry a comparison from finding repositories to naming what is
 * compared. A survey request sends candidate folders and its answer sorts them into repositories
 * and candidate failures; a path then gets a reference listing, and a path with a revision and a
 * mode gets a Baseline. The scan request takes that Baseline and the scan answer carries one back.
 * Apart from factories and display texts the records hold no logic, and they compare member by
 * member.
 */
#pragma once

// The survey, reference and baseline records of a comparison, shared by the editor and the read helper.

#include <editor/comparison/commit_id.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::comparison {

using fs_agent::WirePath;

enum class ComparisonMode : std::uint8_t { Direct = 0, SinceCommonAncestor = 1 };

// What a comparison compares against.
struct Baseline {
    WirePath root;
    std::string revision;                 // exactly as typed
    std::optional<std::string> reference; // the one full reference name the revision matched
    CommitId commit;
    std::optional<CommitId> head; // only since the common ancestor
    CommitId compared;            // the commit whose tree is the old side
    ComparisonMode mode = ComparisonMode::Direct;
    // The typed revision takes part too, so baselines typed as "main" and "refs/heads/main" are
    // unequal even when all their commits agree.
    friend bool operator==(const Baseline&, const Baseline&) = default;
};

struct RepoCandidate {
    WirePath path;
    std::optional<std::string> label;
    friend bool operator==(const RepoCandidate&, const RepoCandidate&) = default;
};

enum class RepositoryKind : std::uint8_t { Main = 0, Worktree = 1, Submodule = 2 };

namespace head_state {
struct Branch {
    std::string name;
    CommitId commit;
    friend bool operator==(const Branch&, const Branch&) = default;
};
struct Detached {
    CommitId commit;
    friend bool operator==(const Detached&, const Detached&) = default;
};
// Has no members, so two of these are equal; being the active alternative is the whole
// information.
struct Unborn {
    friend bool operator==(const Unborn&, const Unborn&) = default;
};
} // namespace head_state
using HeadState = std::variant<head_state::Branch, head_state::Detached, head_state::Unborn>;

// HEAD's commit, none while unborn.
const CommitId* head_commit(const HeadState& head);

struct Repository {
    WirePath root;
    WirePath git_dir;
    WirePath common_dir;
    RepositoryKind kind = RepositoryKind::Main;
    HeadState head = head_state::Unborn{};
    std::vector<WirePath> candidates;
    friend bool operator==(const Repository&, const Repository&) = default;
};

// The factories fill the members by position, so kind must stay declared before text. Bare and
// NotARepository leave the text empty, while git_refused("x") gives {GitRefused, "x"}.
struct CandidateRefusal {
    enum class Kind : std::uint8_t { NotARepository = 0, Bare = 1, GitRefused = 2, Failed = 3 };
    Kind kind = Kind::NotARepository;
    std::string text; // for GitRefused and Failed

    static CandidateRefusal not_a_repository() { return {Kind::NotARepository, {}}; }
    static CandidateRefusal bare() { return {Kind::Bare, {}}; }
    static CandidateRefusal git_refused(std::string text) { return {Kind::GitRefused, std::move(text)}; }
    static CandidateRefusal failed(std::string text) { return {Kind::Failed, std::move(text)}; }
    std::string display() const;
    friend bool operator==(const CandidateRefusal&, const CandidateRefusal&) = default;
};

struct CandidateFailure {
    WirePath path;
    std::optional<std::string> label;
    CandidateRefusal refusal;
    friend bool operator==(const CandidateFailure&, const CandidateFailure&) = default;
};

enum class ReferenceKind : std::uint8_t { Local = 0, Remote = 1 };

// Git allows a local branch called origin/main beside the remote-tracking origin/main, so a lookup
// should go by refname: refs/heads/origin/main and refs/remotes/origin/main stay distinct where
// short names may not.
struct Reference {
    std::string name;    // short name
    std::string refname; // full name
    ReferenceKind kind = ReferenceKind::Local;
    CommitId commit;
    bool head = false;
    std::optional<std::string> upstream;
    friend bool operator==(const Reference&, const Reference&) = default;
};

struct ReferenceListing {
    WirePath root;
    HeadState head = head_state::Unborn{};
    std::vector<Reference> references;
    std::optional<std::string> suggested;
    friend bool operator==(const ReferenceListing&, const ReferenceListing&) = default;
};

} // namespace editor::comparison
