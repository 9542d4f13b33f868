#pragma once

#include <editor/workspace/bookmark_labels.hpp>
#include <editor/workspace/bookmark_list.hpp>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

// The Explorer's pinned locations: the editor's bookmark list with the project folder as its one root.
namespace studio::project::bookmarks {

using editor::workspace::BookmarkId;
using editor::workspace::BookmarkKind;
using editor::workspace::BookmarkList;
using editor::workspace::BookmarkTarget;
using editor::workspace::RootId;

// The root id that stands for the project folder.
inline constexpr RootId project_root_id = std::numeric_limits<RootId>::max();

// A path inside the project folder is stored relative to it, anything else by its absolute path.
BookmarkTarget target_for(const std::filesystem::path& project_folder, const std::filesystem::path& path);

BookmarkId pin(BookmarkList& list, const std::filesystem::path& project_folder, const std::filesystem::path& path,
               BookmarkKind kind);

// Moves the bookmark by `step` places; nothing when it would leave the list.
bool nudge(BookmarkList& list, BookmarkId id, std::int64_t step);

std::optional<BookmarkId> pinned(const BookmarkList& list, const std::filesystem::path& project_folder,
                                 const std::filesystem::path& path);

// Resolves only the project folder's root id.
editor::workspace::RootLookup root_lookup(const std::filesystem::path& project_folder);

} // namespace studio::project::bookmarks
