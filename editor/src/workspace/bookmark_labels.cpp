/*
 * Turns bookmarks into file paths and into the short names shown for them. A bookmark's target is
 * either an outside path, used as it stands, or a path relative to a workspace root, joined to
 * whatever the lookup gives for that root. Labels are made from the last segments of those paths,
 * and a label takes in more parent folders until no other unnamed bookmark has the same tail.
 */
#include <editor/workspace/bookmark_labels.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace editor::workspace {
namespace {

std::string join_last(const std::vector<std::string>& segments, std::size_t count) {
    const std::size_t first = segments.size() > count ? segments.size() - count : 0;
    std::string label;
    for (std::size_t i = first; i < segments.size(); ++i) {
        if (i > first)
            label += '/';
        label += segments[i];
    }
    return label;
}

} // namespace

std::expected<std::filesystem::path, RelPath> resolve(const Bookmark& bookmark, const RootLookup& lookup) {
    if (const auto* external = std::get_if<External>(&bookmark.target))
        return external->path;
    const auto& in_root = std::get<InRoot>(bookmark.target);
    if (const auto root = lookup(in_root.root))
        return *root / in_root.rel.path();
    return std::unexpected(in_root.rel);
}

// Only real names become segments. A path that has none, such as "/", contributes its whole text
// instead, so every bookmark gets at least one segment.
void push_segments(std::vector<std::string>& out, const std::filesystem::path& path) {
    bool pushed = false;
    for (const std::string& part : path_components(path)) {
        if (part == "/" || part == "." || part == "..")
            continue;
        out.push_back(core::utf8::to_lossy(part));
        pushed = true;
    }
    if (!pushed)
        out.push_back(core::utf8::to_lossy(path.native()));
}

std::vector<std::string> label_segments(const Bookmark& bookmark, const RootLookup& lookup) {
    std::vector<std::string> segments;
    const auto resolved = resolve(bookmark, lookup);
    // When the root is unknown the relative path still supplies segments, so the bookmark keeps a
    // label.
    push_segments(segments, resolved ? *resolved : resolved.error().path());
    return segments;
}

std::vector<std::string> display_labels(const BookmarkList& list, const RootLookup& lookup) {
    const std::vector<Bookmark>& entries = list.entries();
    std::vector<std::vector<std::string>> segments;
    std::size_t limit = 1;
    for (const Bookmark& entry : entries) {
        segments.push_back(label_segments(entry, lookup));
        limit = std::max(limit, segments.back().size());
    }
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].label) {
            labels.push_back(*entries[i].label);
            continue;
        }
        // Starts at the bare file name and grows. For /a/x/m.cpp and /b/x/m.cpp the tries are
        // m.cpp, x/m.cpp and then a/x/m.cpp, which is unique.
        std::size_t j = 1;
        std::string label = join_last(segments[i], j);
        for (std::size_t other = 0; other < entries.size(); ++other) {
            if (other == i || entries[other].label || join_last(segments[other], j) != label)
                continue;
            // At the longest segment count a further step would add nothing, so bookmarks with
            // equal segments end up with equal labels and the loop stops.
            if (j == limit)
                break;
            ++j;
            label = join_last(segments[i], j);
            // The loop's increment wraps this to 0.
            other = static_cast<std::size_t>(-1); // compare with every candidate again
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

} // namespace editor::workspace
