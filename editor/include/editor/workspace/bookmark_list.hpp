#pragma once

#include <editor/workspace/bookmark.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace editor::workspace {

// The stored form of a list, both fields optional when reading.
struct StoredList {
    std::vector<Bookmark> entries;
    std::uint64_t next_id = 0;
};

// Pinned files and folders in display order. Ids are handed out by the list and never reused.
class BookmarkList {
  public:
    BookmarkList() = default;
    // Keeps the entries exactly as stored; the next id never falls below an id already in use.
    static BookmarkList from(StoredList stored);

    const std::vector<Bookmark>& entries() const { return entries_; }
    std::uint64_t next_id() const { return next_id_; }
    StoredList stored() const { return {entries_, next_id_}; }

    const Bookmark* get(BookmarkId id) const;
    std::optional<BookmarkId> find(const BookmarkTarget& target) const;
    std::optional<std::size_t> position(BookmarkId id) const;

    // Adds a bookmark unless the target is already pinned; gives the id of the bookmark for the target.
    BookmarkId pin(BookmarkTarget target, BookmarkKind kind, std::optional<std::string> label = std::nullopt);
    bool unpin(BookmarkId id);
    // Moves the bookmark so it ends up at `index` (the last index when beyond it).
    bool reorder(BookmarkId id, std::size_t index);
    // Follows a rename or move on disk: bookmarks of `from` now name `to`; an existing pin of `to` goes.
    bool relocate(const BookmarkTarget& from, const BookmarkTarget& to);

    bool operator==(const BookmarkList&) const = default;

  private:
    std::vector<Bookmark> entries_;
    std::uint64_t next_id_ = 0;
};

} // namespace editor::workspace
