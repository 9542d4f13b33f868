#pragma once

#include <editor/workspace/bookmark_list.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editor::workspace {

// The folder of a workspace root, or none when the caller has no such root.
using RootLookup = std::function<std::optional<std::filesystem::path>(RootId)>;

// The bookmark's absolute path; for a bookmark whose root is unknown, its relative path as the error.
std::expected<std::filesystem::path, RelPath> resolve(const Bookmark& bookmark, const RootLookup& lookup);

// Appends the path's name components as text (invalid UTF-8 replaced); when it has none, the whole path.
void push_segments(std::vector<std::string>& out, const std::filesystem::path& path);

std::vector<std::string> label_segments(const Bookmark& bookmark, const RootLookup& lookup);

// One short label per bookmark, in list order: the file name, with parent folders added only where two
// labels would clash; explicit labels are kept.
std::vector<std::string> display_labels(const BookmarkList& list, const RootLookup& lookup);

} // namespace editor::workspace
