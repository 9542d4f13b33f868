/*
 * Reads and writes the bookmark list as JSON. Most types are described by a Record of named
 * fields, while a bookmark's target has a hand-written codec because its shape depends on which
 * alternative it holds. Reading fills plain stored structs, checks each path, and only then builds
 * the workspace types; the finished StoredList passes through BookmarkList::from, which sets up
 * the id counter. Writing takes the list's stored() form back through the same schemas.
 */
#include <editor/workspace/bookmark_store.hpp>

#include <editor/fs_agent/wire_path.hpp>

#include <core/json/record.hpp>

#include <array>

namespace editor::workspace {
namespace {

using core::json::Reader;
using core::json::Status;
using core::json::Writer;
using editor::fs_agent::WirePath;
using editor::fs_agent::wire_path::Readable;
using editor::fs_agent::wire_path::ReadableOwned;

// Holds the fields of an "InRoot" target as read. The path has not yet been checked as a relative
// path, which is why this is separate from InRoot.
struct StoredInRoot {
    RootId root = 0;
    ReadableOwned rel;
};

struct StoredExternal {
    ReadableOwned path;
};

// The system cuts a path at its first NUL byte, so such a path would name another file than the one shown.
constexpr std::string_view kNulPath = "path holds a NUL byte";

// Searches the native string by its full length, so a NUL in the middle is found and does not end
// the search.
bool holds_nul(const std::filesystem::path& path) {
    return path.native().find('\0') != std::string::npos;
}

} // namespace
} // namespace editor::workspace

namespace core::json {
using editor::workspace::Bookmark;
using editor::workspace::BookmarkKind;
using editor::workspace::BookmarkTarget;
using editor::workspace::holds_nul;
using editor::workspace::kNulPath;
using editor::workspace::StoredExternal;
using editor::workspace::StoredInRoot;
using editor::workspace::StoredList;

// These words are part of the saved format, so renaming one makes existing files unreadable. The
// same goes for the field names in the schemas below.
template <> struct Variants<BookmarkKind> {
    static constexpr std::array list{std::pair{"File", BookmarkKind::File}, std::pair{"Folder", BookmarkKind::Folder}};
};

template <> struct Schema<StoredInRoot> {
    static const Record<StoredInRoot>& record() {
        // Built on the first call and shared afterwards, so the returned reference stays valid for
        // the rest of the program. The other schemas do the same.
        static const Record<StoredInRoot> r{
            "InRoot", {required("root", &StoredInRoot::root), required("rel", &StoredInRoot::rel)}};
        return r;
    }
};

template <> struct Schema<StoredExternal> {
    static const Record<StoredExternal>& record() {
        static const Record<StoredExternal> r{"External", {required("path", &StoredExternal::path)}};
        return r;
    }
};

// A target is an object with one key naming its alternative.
template <> struct Codec<BookmarkTarget> {
    // Accepts {"InRoot": {"root": 3, "rel": ...}} or {"External": {"path": ...}}. The first
    // callback runs for each key and the second at the end of the object, where an empty object is
    // turned down.
    static Status read(Reader& r, BookmarkTarget& out) {
        bool seen = false;
        return r.read_object(
            "enum BookmarkTarget",
            [&](std::string_view key) -> Status {
                // A second key fails even if it repeats the first, since a target holds just one
                // alternative. By then out may already carry the first value, so a caller must not
                // use it after an error.
                if (seen)
                    return std::unexpected(custom("expected a target with one alternative"));
                seen = true;
                if (key != "InRoot" && key != "External")
                    return std::unexpected(unknown_variant(key, {"InRoot", "External"}));
                // The key is checked before the colon and value are consumed, so an unknown name
                // is reported as such and not as a fault in its value.
                if (auto c = r.colon(); !c)
                    return c;
                if (key == "External") {
                    StoredExternal stored;
                    if (auto s = core::json::read(r, stored); !s)
                        return s;
                    if (holds_nul(stored.path.path.path))
                        return std::unexpected(custom(std::string(kNulPath)));
                    out = editor::workspace::External{std::move(stored.path.path.path)};
                    return {};
                }
                StoredInRoot stored;
                if (auto s = core::json::read(r, stored); !s)
                    return s;
                if (holds_nul(stored.rel.path.path))
                    return std::unexpected(custom(std::string(kNulPath)));
                // RelPath::make decides whether the text is acceptable as a path below a root. Its
                // error text becomes the JSON error, so a bad path fails the whole read and no
                // entry is silently dropped.
                auto rel = editor::workspace::RelPath::make(stored.rel.path.path);
                if (!rel)
                    return std::unexpected(custom(std::string(editor::workspace::text(rel.error()))));
                out = editor::workspace::InRoot{stored.root, std::move(*rel)};
                return {};
            },
            [&]() -> Status {
                if (!seen)
                    return std::unexpected(custom("expected a target with one alternative"));
                return {};
            });
    }
    // Must stay the mirror of read: one outer key that names the alternative, then an object with
    // the fields that StoredInRoot or StoredExternal expects.
    static void write(Writer& w, const BookmarkTarget& target) {
        w.begin_object();
        if (const auto* in_root = std::get_if<editor::workspace::InRoot>(&target)) {
            w.key("InRoot");
            w.begin_object();
            w.key("root");
            w.unsigned_integer(in_root->root);
            w.key("rel");
            // Built from the path's native bytes and not from a display label, since to_lossy text
            // could not be turned back into a name that is not valid UTF-8.
            const editor::workspace::WirePath rel{in_root->rel.path().native()};
            core::json::write(w, editor::workspace::Readable{rel});
            w.end_object();
        } else {
            const auto& external = std::get<editor::workspace::External>(target);
            w.key("External");
            w.begin_object();
            w.key("path");
            const editor::workspace::WirePath path{external.path.native()};
            core::json::write(w, editor::workspace::Readable{path});
            w.end_object();
        }
        w.end_object();
    }
};

// The label is optional because a bookmark without one gets its name from display_labels.
template <> struct Schema<Bookmark> {
    static const Record<Bookmark>& record() {
        static const Record<Bookmark> r{"Bookmark",
                                        {
                                            required("id", &Bookmark::id),
                                            required("target", &Bookmark::target),
                                            required("kind", &Bookmark::kind),
                                            optional("label", &Bookmark::label),
                                        }};
        return r;
    }
};

// Neither field is required. A next_id lower than the ids of the entries is corrected later in
// BookmarkList::from.
template <> struct Schema<StoredList> {
    static const Record<StoredList>& record() {
        static const Record<StoredList> r{
            "StoredList", {optional("entries", &StoredList::entries), optional("next_id", &StoredList::next_id)}};
        return r;
    }
};

Status Codec<editor::workspace::BookmarkList>::read(Reader& r, editor::workspace::BookmarkList& out) {
    // Decoding goes into a local, so on failure out keeps the list it had, even if some entries
    // were read before the error.
    StoredList stored;
    if (auto s = core::json::read(r, stored); !s)
        return s;
    out = editor::workspace::BookmarkList::from(std::move(stored));
    return {};
}

void Codec<editor::workspace::BookmarkList>::write(Writer& w, const editor::workspace::BookmarkList& list) {
    core::json::write(w, list.stored());
}

} // namespace core::json

namespace editor::workspace {

// Returns either a complete list or the error; entries read before a failure are not handed over.
std::expected<BookmarkList, core::json::Error> read_bookmarks(std::string_view text) {
    return core::json::from_text<BookmarkList>(text);
}

std::string write_bookmarks(const BookmarkList& list) {
    return core::json::to_text(list);
}

} // namespace editor::workspace
