#include <editor/workspace/bookmark_labels.hpp>

#include <algorithm>
#include <cstdint>

namespace editor::workspace {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 with `invalid` set to how many bytes form one
// malformed sequence (replaced by a single U+FFFD).
std::size_t utf8_length(std::string_view bytes, std::size_t at, std::size_t& invalid) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        invalid = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool in_range = at + i < bytes.size() && byte(at + i) >= (i == 1 ? low : 0x80) &&
                              byte(at + i) <= (i == 1 ? high : 0xBF);
        if (!in_range) {
            invalid = i;
            return 0;
        }
    }
    return length;
}

std::string lossy_text(std::string_view bytes) {
    std::string out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t length = utf8_length(bytes, at, invalid);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += invalid;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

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

void push_segments(std::vector<std::string>& out, const std::filesystem::path& path) {
    bool pushed = false;
    for (const std::string& part : path_components(path)) {
        if (part == "/" || part == "." || part == "..")
            continue;
        out.push_back(lossy_text(part));
        pushed = true;
    }
    if (!pushed)
        out.push_back(lossy_text(path.native()));
}

std::vector<std::string> label_segments(const Bookmark& bookmark, const RootLookup& lookup) {
    std::vector<std::string> segments;
    const auto resolved = resolve(bookmark, lookup);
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
        std::size_t j = 1;
        std::string label = join_last(segments[i], j);
        for (std::size_t other = 0; other < entries.size(); ++other) {
            if (other == i || entries[other].label || join_last(segments[other], j) != label)
                continue;
            if (j == limit)
                break;
            ++j;
            label = join_last(segments[i], j);
            other = static_cast<std::size_t>(-1); // compare with every candidate again
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

} // namespace editor::workspace
