/*
 * Lists a folder tree as flat rows and decides which row may be opened as a file. A walk starts at
 * the root, reads a folder only if its id is in the expanded set, and puts its children straight
 * after it, one level deeper. The ids in the rows come from path_to_id, so they match the set's
 * entries and are what activate takes back.
 */
#include <core/walk/fs_source.hpp>

#include <unicode/ustring.h>

#include <algorithm>

namespace core::tree {
namespace {

// Unicode lower-case mapping of UTF-8 text (invalid bytes were already replaced by path_to_id).
std::string lower(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A first call without a buffer only measures the length; the second one fills a buffer of
    // that size.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    // Measuring leaves an overflow error in status, and ICU functions do nothing when they are
    // entered with an error, so it is cleared before each call.
    status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return text;
    }
    status = U_ZERO_ERROR;
    int32_t lowered_length = u_strToLower(nullptr, 0, wide.data(), length, "", &status);
    std::u16string lowered(static_cast<std::size_t>(lowered_length), u'\0');
    status = U_ZERO_ERROR;
    u_strToLower(lowered.data(), lowered_length, wide.data(), length, "", &status);
    status = U_ZERO_ERROR;
    int32_t out_length = 0;
    u_strToUTF8(nullptr, 0, &out_length, lowered.data(), lowered_length, &status);
    std::string out(static_cast<std::size_t>(out_length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), out_length, nullptr, lowered.data(), lowered_length, &status);
    // Text that cannot be converted is sorted as it stands.
    return U_FAILURE(status) ? text : out;
}

struct Entry {
    std::string name;
    bool folder;
    // Kept beside the name because the name may hold replacement characters and no longer lead to
    // the file.
    std::filesystem::path path;
};

std::string label_of(const std::filesystem::path& path, const std::string& id) {
    std::string text = path.native();
    // "/a/b/" has an empty file name until its slash is cut; a lone "/" is kept, and its label is
    // the id.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    std::filesystem::path trimmed(text);
    if (!trimmed.has_filename() || trimmed == trimmed.root_path()) {
        return id;
    }
    return path_to_id(trimmed.filename());
}

} // namespace

void walk_dir(const std::filesystem::path& folder, std::size_t depth, const ExpandedSet& expanded, bool hide_dot_names,
              std::vector<Row>& rows) {
    std::vector<Entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that cannot be opened gives no rows, and an error midway ends the listing with the
    // entries read so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = path_to_id(it->path().filename());
        // ".git" is left out even when other dot names are shown.
        if (name == ".git" || (hide_dot_names && name.starts_with('.'))) {
            continue;
        }
        std::error_code type_error;
        // The link itself is examined, so a link to a folder counts as no folder and the walk
        // cannot loop through it.
        bool is_folder = it->symlink_status(type_error).type() == std::filesystem::file_type::directory;
        entries.push_back({std::move(name), !type_error && is_folder, it->path()});
    }
    // Folders come first, then names without regard to case; names equal in that order keep the
    // order they were read in.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        return lower(a.name) < lower(b.name);
    });
    for (const Entry& entry : entries) {
        std::string id = path_to_id(entry.path);
        bool open = entry.folder && expanded.contains(id);
        rows.push_back(Row{id, entry.name, depth, entry.folder, open});
        if (open) {
            walk_dir(entry.path, depth + 1, expanded, hide_dot_names, rows);
        }
    }
}

std::vector<Row> FsSource::rows(const ExpandedSet& expanded) {
    std::vector<Row> rows;
    std::string id = path_to_id(root_);
    // A root that is not expanded yields just its own row.
    bool open = expanded.contains(id);
    rows.push_back(Row{id, label_of(root_, id), 0, true, open});
    if (open) {
        walk_dir(root_, 1, expanded, hide_dot_names_, rows);
    }
    return rows;
}

std::optional<std::filesystem::path> FsSource::activate(const std::string& id) {
    // Compared after folding "." and "..", so that an id cannot step out of the root.
    std::filesystem::path path = std::filesystem::path(id).lexically_normal();
    std::filesystem::path root = root_.lexically_normal();
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // "/a/b/" ends in an empty part that a path below it lacks.
        if (r->empty() && std::next(r) == root.end()) {
            break; // a trailing separator on the root
        }
        // Whole parts are compared, so with root "/a/b" the id "/a/bc/x" is refused, as is
        // "/a/b/../x", which folds to "/a/x".
        if (p == path.end() || *p != *r) {
            return std::nullopt;
        }
    }
    std::error_code ec;
    // Folders, missing files and failed lookups all give no path.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    return std::filesystem::path(id);
}

} // namespace core::tree
