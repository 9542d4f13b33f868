#pragma once

// Turning a typed revision into the Baseline a scan compares against.

#include "plumbing.hpp"

#include <editor/comparison/records.hpp>

namespace editor::comparison::baseline {

plumbing::Result<Baseline> resolve(const std::string& folder, const std::string& revision, ComparisonMode mode);
plumbing::Result<CommitId> commit_of(const std::string& root, const std::string& name, const std::string& typed);
plumbing::Result<CommitId> merge_base(const std::string& root, const CommitId& selected, const CommitId& head);
plumbing::Result<void> verify(const std::string& root, const CommitId& commit);
plumbing::Result<std::vector<std::string>> exact_matches(const std::string& root,
                                                         const std::vector<std::string>& candidates);
// The reason a revision text must not reach git, or nothing when it may.
std::optional<std::string> rejection(const std::string& revision);
// Whether the text is a plain reference name worth looking up under refs/.
bool is_plain_name(std::string_view revision);
std::vector<std::string> candidate_names(const std::string& name);

} // namespace editor::comparison::baseline
