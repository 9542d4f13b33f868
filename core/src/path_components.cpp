/*
 * Splits a path into its components as text, without touching the file system. Repeated and
 * trailing slashes leave no empty parts, and ".." is kept as it stands.
 */
#include <core/path_components.hpp>

#include <string_view>

namespace core {

std::vector<std::string> path_components(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::vector<std::string> parts;
    std::size_t at = 0;
    if (!text.empty() && text.front() == '/') {
        parts.emplace_back("/");
        while (at < text.size() && text[at] == '/')
            ++at;
    }
    bool first = true;
    while (at < text.size()) {
        const std::size_t slash = text.find('/', at);
        const std::size_t end = slash == std::string::npos ? text.size() : slash;
        const std::string_view piece(text.data() + at, end - at);
        // A "." survives only at the start of a relative path: "./a/./b" gives ".", "a", "b",
        // while "/./a" gives "/", "a".
        if (!piece.empty() && (piece != "." || (first && parts.empty())))
            parts.emplace_back(piece);
        first = false;
        at = slash == std::string::npos ? text.size() : slash + 1;
    }
    return parts;
}

} // namespace core
