#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace core {

// The components of a path as a walk over its text sees them: "/" for a leading separator, repeated
// separators and "." inside the path dropped, a leading "." of a relative path kept.
std::vector<std::string> path_components(const std::filesystem::path& path);

} // namespace core
