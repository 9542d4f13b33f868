/*
 * Gives each path a stable text key for use as a row id, and maps keys back to paths. One map goes
 * from a path's normal form to its key and the other from the key to the path's native text; both
 * have to change together. Spellings of one path that differ only in extra slashes or "." parts
 * share a key, and a renamed file keeps the key it had.
 */
#include <editor/workspace/path_keys.hpp>

#include <core/utf8.hpp>

namespace editor::workspace {

// core::path_components joined with "/", written in one pass: a listing takes a key for each of its entries.
std::string normal_form(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    if (!text.empty() && text.front() == '/') {
        out += '/';
        while (at < text.size() && text[at] == '/')
            ++at;
    }
    for (bool first = true; at < text.size(); first = false) {
        const std::size_t slash = text.find('/', at);
        const std::size_t end = slash == std::string::npos ? text.size() : slash;
        const std::string_view piece(text.data() + at, end - at);
        // Empty pieces and "." are dropped, except a "." that opens a relative path. So
        // "//a/./b//c/" becomes "/a/b/c" while "./a" stays as it is. A ".." is kept, because
        // removing it could change the file meant when links are involved.
        if (!piece.empty() && (piece != "." || (first && out.empty()))) {
            if (!out.empty() && out.back() != '/')
                out += '/';
            out += piece;
        }
        at = slash == std::string::npos ? text.size() : slash + 1;
    }
    return out;
}

const std::string& PathKeys::key(const std::filesystem::path& path) {
    // A new path gets an empty key here, which is filled in below once a free one is found.
    auto [known, added] = by_path_.try_emplace(normal_form(path));
    if (!added)
        return known->second;
    const std::string text = core::utf8::to_lossy(path.native());
    std::string key = text;
    // Two names with different invalid bytes can have the same lossy text. The insertion is also
    // the test: if the key is taken, a NUL and 1, 2 and so on are appended until one is free.
    for (std::uint64_t counter = 1; !by_key_.try_emplace(key, path.native()).second; ++counter)
        key = text + '\0' + std::to_string(counter);
    known->second = std::move(key);
    return known->second;
}

std::optional<std::string> PathKeys::find(const std::filesystem::path& path) const {
    if (auto known = by_path_.find(normal_form(path)); known != by_path_.end())
        return known->second;
    return std::nullopt;
}

std::optional<std::filesystem::path> PathKeys::path_of(std::string_view key) const {
    if (auto known = by_key_.find(key); known != by_key_.end())
        return std::filesystem::path(known->second);
    return std::nullopt;
}

// The key moves to the new path unchanged. After /a/old is renamed to /a/new, the key "/a/old"
// leads to /a/new, and a new file at /a/old gets that text plus NUL and 1. Keys must therefore not
// be read as paths. A path that has no key yet is left alone.
void PathKeys::relocate(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto old = by_path_.find(normal_form(from));
    if (old == by_path_.end())
        return;
    std::string key = std::move(old->second);
    by_path_.erase(old);
    std::string target = normal_form(to);
    // The target may already have had a key of its own. It is removed from both maps, or it would
    // go on leading to the same path as the moved key.
    if (auto previous = by_path_.find(target); previous != by_path_.end()) {
        by_key_.erase(previous->second);
        by_path_.erase(previous);
    }
    by_key_.insert_or_assign(key, to.native());
    by_path_.emplace(std::move(target), std::move(key));
}

} // namespace editor::workspace
