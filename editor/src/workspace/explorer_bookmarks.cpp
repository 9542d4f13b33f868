/*
 * Connects the explorer to its bookmark list: pinning paths, moving entries, and turning entries
 * back into paths and labels. Paths are converted by target_for both when pinning and when looking
 * up, so that the two compare equal. Edits that succeed set the changed flag, and the selected
 * index is adjusted after a removal or move.
 */
#include <editor/workspace/explorer.hpp>

#include <algorithm>

namespace editor::workspace {

// Clamps to the last bookmark, and to 0 for an empty list, so index 0 does not prove that a
// bookmark exists.
void ExplorerState::select_bookmark(std::size_t index) {
    const std::size_t count = bookmarks_.entries().size();
    bookmark_selected_ = count == 0 ? 0 : std::min(index, count - 1);
}

std::optional<RootId> ExplorerState::root_of(const std::filesystem::path& path) const {
    return root_holding(roots(), path);
}

BookmarkTarget ExplorerState::target_for(const std::filesystem::path& path) const {
    if (auto id = root_of(path)) {
        // The id was just taken from these same roots, so the result is used without a check for
        // the end.
        auto root = std::ranges::find(roots(), *id, &Root::id);
        if (auto rel = RelPath::relativize(root->path, path))
            return InRoot{*id, std::move(*rel)};
    }
    // Reached when no root holds the path or when it cannot be expressed relative to its root.
    return External{path};
}

BookmarkId ExplorerState::pin(const std::filesystem::path& path, BookmarkKind kind) {
    const BookmarkId id = bookmarks_.pin(target_for(path), kind);
    changed = true;
    return id;
}

std::optional<BookmarkId> ExplorerState::pinned(const std::filesystem::path& path) const {
    return bookmarks_.find(target_for(path));
}

bool ExplorerState::unpin(BookmarkId id) {
    if (!bookmarks_.unpin(id))
        return false;
    changed = true;
    // The list is one shorter, so the same index is clamped again. Removing the last of three
    // while index 2 is selected moves the selection to 1.
    select_bookmark(bookmark_selected_);
    return true;
}

bool ExplorerState::move_bookmark(BookmarkId id, std::size_t index) {
    if (!bookmarks_.reorder(id, index))
        return false;
    changed = true;
    // The selection follows the moved bookmark, even if another one was selected before. The
    // position is asked for again because reorder may have capped the index.
    bookmark_selected_ = bookmarks_.position(id).value_or(0);
    return true;
}

// Only the sign of step counts: -3 moves the selected bookmark up one place, just as -1 does. At
// either end nothing moves and the result is false.
bool ExplorerState::nudge_bookmark(int step) {
    const auto& entries = bookmarks_.entries();
    if (bookmark_selected_ >= entries.size() || (step < 0 && bookmark_selected_ == 0))
        return false;
    const std::size_t target = step < 0 ? bookmark_selected_ - 1 : bookmark_selected_ + 1;
    if (target >= entries.size())
        return false;
    return move_bookmark(entries[bookmark_selected_].id, target);
}

RootLookup ExplorerState::lookup() const {
    // The roots are captured by value, so the lookup does not depend on this object after it is
    // returned.
    return [roots = roots()](RootId id) -> std::optional<std::filesystem::path> {
        for (const Root& root : roots)
            if (root.id == id)
                return root.path;
        return std::nullopt;
    };
}

std::vector<std::string> ExplorerState::bookmark_labels() const {
    return display_labels(bookmarks_, lookup());
}

std::optional<std::filesystem::path> ExplorerState::resolve_bookmark(BookmarkId id) const {
    const Bookmark* bookmark = bookmarks_.get(id);
    if (bookmark == nullptr)
        return std::nullopt;
    auto path = resolve(*bookmark, lookup());
    // A path that is not absolute has no fixed place to point to, so it is treated like a bookmark
    // whose root is unknown.
    if (!path || !path->is_absolute())
        return std::nullopt;
    return *path;
}

} // namespace editor::workspace
