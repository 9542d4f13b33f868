#pragma once

#include <editor/workspace/bookmark_list.hpp>

#include <core/json/codec.hpp>

#include <expected>
#include <string>
#include <string_view>

// The stored form of a bookmark list: {"entries": [...], "next_id": n}, each bookmark with its target
// as {"InRoot": {"root", "rel"}} or {"External": {"path"}} and paths in the stored path form.
namespace editor::workspace {

// Reads a list; lenient about the list's keys, strict about each bookmark.
std::expected<BookmarkList, core::json::Error> read_bookmarks(std::string_view text);

// The pretty JSON of the list.
std::string write_bookmarks(const BookmarkList& list);

} // namespace editor::workspace

// For files that hold a list among their own keys.
template <> struct core::json::Codec<editor::workspace::BookmarkList> {
    static Status read(Reader& r, editor::workspace::BookmarkList& out);
    static void write(Writer& w, const editor::workspace::BookmarkList& list);
};
