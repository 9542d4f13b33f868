#pragma once

// Which repositories the candidate folders lie in, their HEADs, and the branches of one repository.

#include "plumbing.hpp"

#include <editor/comparison/records.hpp>

#include <variant>

namespace editor::comparison::repo {

struct Located {
    WirePath root;
    WirePath git_dir;
    WirePath common_dir;
    RepositoryKind kind = RepositoryKind::Main;
};

using Located_or_refused = std::variant<Located, CandidateRefusal>;

struct SurveyResult {
    std::vector<Repository> repositories;
    std::vector<CandidateFailure> failures;
};

plumbing::Result<SurveyResult> survey(const std::vector<RepoCandidate>& candidates);
// A refusal, or an error only when git cannot be run at all.
plumbing::Result<Located_or_refused> locate(const std::string& folder);
plumbing::Result<Located> require(const std::string& folder);
plumbing::Result<CandidateRefusal> per_candidate(CompareError error);
std::string real(const std::string& path);
plumbing::Result<HeadState> head_state(const std::string& root);
plumbing::Result<ReferenceListing> references(const std::string& folder);
// Whether two paths name the same folder component by component.
bool same_path(const std::string& a, const std::string& b);

} // namespace editor::comparison::repo
