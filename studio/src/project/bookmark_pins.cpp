/*
 * Turns file paths into bookmark targets and runs list operations on them. Pinning and looking up
 * both go through target_for, so a path pinned under one project folder is found again when the
 * same folder is passed. root_lookup goes the other way, from a root id to its folder.
 */
#include <studio/project/bookmark_pins.hpp>

namespace studio::project::bookmarks {
namespace fs = std::filesystem;
using editor::workspace::External;
using editor::workspace::InRoot;
using editor::workspace::RelPath;

BookmarkTarget target_for(const fs::path& project_folder, const fs::path& path) {
    if (auto rel = RelPath::relativize(project_folder, path))
        return InRoot{project_root_id, std::move(*rel)};
    return External{path};
}

BookmarkId pin(BookmarkList& list, const fs::path& project_folder, const fs::path& path, BookmarkKind kind) {
    return list.pin(target_for(project_folder, path), kind);
}

bool nudge(BookmarkList& list, BookmarkId id, std::int64_t step) {
    const auto position = list.position(id);
    if (!position)
        return false;
    // Signed arithmetic makes a step of -1 from position 0 come out as -1, which is refused;
    // unsigned would wrap round.
    const std::int64_t moved = static_cast<std::int64_t>(*position) + step;
    if (moved < 0 || moved >= static_cast<std::int64_t>(list.entries().size()))
        return false;
    return list.reorder(id, static_cast<std::size_t>(moved));
}

std::optional<BookmarkId> pinned(const BookmarkList& list, const fs::path& project_folder, const fs::path& path) {
    return list.find(target_for(project_folder, path));
}

editor::workspace::RootLookup root_lookup(const fs::path& project_folder) {
    // The folder is captured by copy, so the lookup may outlive the argument.
    return [project_folder](RootId id) -> std::optional<fs::path> {
        if (id == project_root_id)
            return project_folder;
        return std::nullopt;
    };
}

} // namespace studio::project::bookmarks
