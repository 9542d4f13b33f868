/*
 * Keeps the pinned bookmarks in display order, with ids that stay with an entry while its position
 * or target changes. Lookups are linear scans over one vector, and the editing calls go through
 * those lookups first, so an unknown id or target leaves the list alone and returns false.
 */
#include <editor/workspace/bookmark_list.hpp>

#include <algorithm>

namespace editor::workspace {

BookmarkList BookmarkList::from(StoredList stored) {
    BookmarkList list;
    list.next_id_ = stored.next_id;
    // next_id_ is the last id given out, and pin increments before use. A stored next_id of 3 with
    // entries 2 and 7 becomes 7, so the next pin gets 8.
    for (const Bookmark& entry : stored.entries)
        list.next_id_ = std::max(list.next_id_, entry.id);
    list.entries_ = std::move(stored.entries);
    return list;
}

const Bookmark* BookmarkList::get(BookmarkId id) const {
    const auto it = std::ranges::find(entries_, id, &Bookmark::id);
    return it == entries_.end() ? nullptr : &*it;
}

std::optional<BookmarkId> BookmarkList::find(const BookmarkTarget& target) const {
    const auto it = std::ranges::find(entries_, target, &Bookmark::target);
    if (it == entries_.end())
        return std::nullopt;
    return it->id;
}

std::optional<std::size_t> BookmarkList::position(BookmarkId id) const {
    const auto it = std::ranges::find(entries_, id, &Bookmark::id);
    if (it == entries_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - entries_.begin());
}

// Pinning a target that is already there returns its id and ignores the new kind and label.
BookmarkId BookmarkList::pin(BookmarkTarget target, BookmarkKind kind, std::optional<std::string> label) {
    if (const auto existing = find(target))
        return *existing;
    const BookmarkId id = ++next_id_;
    entries_.push_back(Bookmark{id, std::move(target), kind, std::move(label)});
    return id;
}

bool BookmarkList::unpin(BookmarkId id) {
    const auto at = position(id);
    if (!at)
        return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

bool BookmarkList::reorder(BookmarkId id, std::size_t index) {
    const auto at = position(id);
    if (!at)
        return false;
    // The index is the place in the finished list, capped at the last one. With A B C D, moving A
    // to 2 erases it, giving B C D, then inserts at 2, giving B C A D.
    const std::size_t to = std::min(index, entries_.size() - 1);
    if (to == *at)
        return false;
    Bookmark moving = std::move(entries_[*at]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*at));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    return true;
}

bool BookmarkList::relocate(const BookmarkTarget& from, const BookmarkTarget& to) {
    if (from == to || !find(from))
        return false;
    // An entry already at the new target goes first, or two entries would share one target. After
    // the rewrite below the two could no longer be told apart by target. The moved entry keeps its
    // id, label and place.
    std::erase_if(entries_, [&](const Bookmark& entry) { return entry.target == to; });
    for (Bookmark& entry : entries_) {
        if (entry.target == from)
            entry.target = to;
    }
    return true;
}

} // namespace editor::workspace
