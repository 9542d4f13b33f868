#pragma once

#include <core/process.hpp>

#include <filesystem>
#include <optional>

namespace core::git {

// The nearest folder at or above `path` (its parent when `path` is no folder) holding an entry
// named ".git" (a file, a folder, or a link to one); none up to the top.
std::optional<std::filesystem::path> find_repo_root(const std::filesystem::path& path);

// An unstarted "git -C <folder>" with LC_ALL=C and LANGUAGE removed; callers append their arguments,
// choose a time limit and run it.
process::Command command(const std::filesystem::path& folder);

} // namespace core::git
