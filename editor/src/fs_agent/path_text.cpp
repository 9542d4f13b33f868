/*
 * Splits and joins paths purely as text, without touching the file system, so links, "." and ".."
 * are not resolved.
 */
#include "path_text.hpp"

namespace editor::fs_agent::path_text {

namespace {

// A lone "/" stays, since stripping it would turn the root into an empty path; "//" becomes "/".
std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

} // namespace

std::string join(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

std::optional<std::string> parent(std::string_view path) {
    path = without_trailing_separators(path);
    if (path.empty() || path == "/") {
        return std::nullopt;
    }
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string();
    }
    // Including the slash preserves the root: "/a" gives "/" here, not "". For "a//b" the head is
    // "a//", trimmed to "a".
    auto head = without_trailing_separators(path.substr(0, slash + 1));
    if (head.size() > 1 && head.back() == '/') {
        head.remove_suffix(1);
    }
    return std::string(head);
}

std::optional<std::string> file_name(std::string_view path) {
    path = without_trailing_separators(path);
    if (path.empty() || path == "/") {
        return std::nullopt;
    }
    const auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // These refer to folders without naming them, so "a/.." gives nothing.
    if (name == "." || name == "..") {
        return std::nullopt;
    }
    return std::string(name);
}

} // namespace editor::fs_agent::path_text
