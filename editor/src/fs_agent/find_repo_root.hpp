#pragma once

#include <optional>
#include <string>

namespace editor::fs_agent::git {

// The nearest folder at or above `path` that holds an entry named ".git" (a file or a folder,
// links followed). A path that is not an existing folder is searched from its parent.
std::optional<std::string> find_repo_root(const std::string& path);

} // namespace editor::fs_agent::git
