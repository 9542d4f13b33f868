/*
 * Keeps relative paths as checked lists of names, so that a RelPath built by make has at least one
 * name and no root or parent step. relativize removes a root's leading components and passes what
 * is left through make, which applies the same checks. path joins the names again.
 */
#include <editor/workspace/bookmark.hpp>
#include <core/path_components.hpp>

namespace editor::workspace {

std::string_view text(RelPathError error) {
    switch (error) {
    case RelPathError::Absolute:
        return "path is absolute";
    case RelPathError::EscapesRoot:
        return "path escapes its root";
    case RelPathError::Empty:
        return "path is empty";
    case RelPathError::VolumePrefix:
        return "path carries a volume prefix";
    }
    return {};
}

std::vector<std::string> path_components(const std::filesystem::path& path) {
    return core::path_components(path);
}

std::expected<RelPath, RelPathError> RelPath::make(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (std::string& part : path_components(path)) {
        if (part == "/")
            return std::unexpected(RelPathError::Absolute);
        // Refused wherever it stands, not resolved: the components a, .., b fail even though they
        // would end up inside the root.
        if (part == "..")
            return std::unexpected(RelPathError::EscapesRoot);
        if (part == ".")
            continue;
        names.push_back(std::move(part));
    }
    if (names.empty())
        return std::unexpected(RelPathError::Empty);
    return RelPath(std::move(names));
}

std::expected<RelPath, RelPathError> RelPath::relativize(const std::filesystem::path& root,
                                                         const std::filesystem::path& path) {
    const std::vector<std::string> root_parts = path_components(root);
    const std::vector<std::string> parts = path_components(path);
    if (root_parts.size() > parts.size())
        return std::unexpected(RelPathError::EscapesRoot);
    // Compared by whole components, so a root ending in "ab" is no prefix of a path that has "abc"
    // there.
    for (std::size_t i = 0; i < root_parts.size(); ++i) {
        if (root_parts[i] != parts[i])
            return std::unexpected(RelPathError::EscapesRoot);
    }
    // Stays empty when path equals root, which leaves make no name to keep.
    std::string rest;
    for (std::size_t i = root_parts.size(); i < parts.size(); ++i) {
        if (!rest.empty())
            rest += '/';
        rest += parts[i];
    }
    return make(rest);
}

std::filesystem::path RelPath::path() const {
    std::string text;
    for (const std::string& part : parts_) {
        if (!text.empty())
            text += '/';
        text += part;
    }
    return std::filesystem::path(text);
}

// Compares components instead of raw text, so two spellings that split into the same names are
// equal.
bool External::operator==(const External& other) const {
    return path_components(path) == path_components(other.path);
}

} // namespace editor::workspace
