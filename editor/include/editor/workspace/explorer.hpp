#pragma once

// The workspace explorer's state as far as its roots and its bookmarks go: which root holds a path, the
// bookmark a path would be, the pinned list with its selection, and the one-line notice. The folder tree
// joins this state once a workspace binds one.

#include <editor/workspace/bookmark_labels.hpp>
#include <editor/workspace/bookmark_list.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editor::workspace {

using WorkspaceId = std::uint64_t;

struct Root {
    std::filesystem::path path; // absolute
    RootId id = 0;
};

enum class NoticeKind { Info, Warning, Error };

struct ExplorerNotice {
    std::string text;
    NoticeKind kind = NoticeKind::Info;
    bool operator==(const ExplorerNotice&) const = default;
};

class ExplorerState {
  public:
    ExplorerState(WorkspaceId workspace, std::vector<Root> roots, BookmarkList bookmarks);

    WorkspaceId workspace() const { return workspace_; }
    const std::vector<Root>& roots() const { return roots_; }
    const BookmarkList& bookmarks() const { return bookmarks_; }
    std::size_t bookmark_selected() const { return bookmark_selected_; }
    // Held within the list (0 for an empty one).
    void select_bookmark(std::size_t index);

    // The root holding a path: the longest root path that is a whole-component prefix of it; on equal
    // length the later root.
    std::optional<RootId> root_of(const std::filesystem::path& path) const;
    // The bookmark target of a path: inside its root when one holds it, else by its absolute path.
    BookmarkTarget target_for(const std::filesystem::path& path) const;

    BookmarkId pin(const std::filesystem::path& path, BookmarkKind kind);
    std::optional<BookmarkId> pinned(const std::filesystem::path& path) const;
    bool unpin(BookmarkId id);
    bool move_bookmark(BookmarkId id, std::size_t index);
    // Moves the selected bookmark one place (+1 or -1); the selection follows it.
    bool nudge_bookmark(int step);

    std::vector<std::string> bookmark_labels() const;
    // The absolute path of a bookmark; none when it is gone, its root is gone, or a stored path is not
    // absolute (a relative path would name whatever lies under the current folder).
    std::optional<std::filesystem::path> resolve_bookmark(BookmarkId id) const;

    std::optional<ExplorerNotice> notice;
    // Raised by every change the workspace's saved state holds; whoever saves it clears it.
    bool changed = false;

  private:
    RootLookup lookup() const;

    WorkspaceId workspace_ = 0;
    std::vector<Root> roots_;
    BookmarkList bookmarks_;
    std::size_t bookmark_selected_ = 0;
};

} // namespace editor::workspace
