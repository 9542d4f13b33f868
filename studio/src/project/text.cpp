/*
 * Offers the text and path helpers used by the project code. Paths are handled as lists of
 * components: `components` splits, `from_components` joins, and comparison, file name and parent
 * are built on these, so they share one idea of what a path consists of.
 */
#include <studio/project/text.hpp>
#include <core/path_components.hpp>

#include <core/utf8.hpp>

namespace studio::project {

std::string_view trim_space(std::string_view text) {
    return core::utf8::trim(text);
}

bool is_utf8(std::string_view bytes) {
    return core::utf8::is_valid(bytes);
}

// The result is meant for showing: bytes that are not valid UTF-8 do not survive, so it may not
// lead back to the same file.
std::string path_text(const std::filesystem::path& path) {
    return core::utf8::to_lossy(path.native());
}

std::vector<std::string> components(const std::filesystem::path& path) {
    return core::path_components(path);
}

std::filesystem::path from_components(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        // A root part starts the text afresh and brings its own slash, so {"/", "a", "b"} gives
        // "/a/b" without doubling it.
        if (part == "/") {
            text.assign(1, '/');
            continue;
        }
        if (!text.empty() && text.back() != '/')
            text += '/';
        text += part;
    }
    return std::filesystem::path(text);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

std::optional<std::string> file_name(const std::filesystem::path& path) {
    const std::vector<std::string> parts = components(path);
    if (parts.empty())
        return std::nullopt;
    const std::string& last = parts.back();
    // These parts stand for a place rather than carry a name, so callers must be ready for an
    // empty result.
    if (last == "/" || last == "." || last == "..")
        return std::nullopt;
    return last;
}

std::optional<std::filesystem::path> parent(const std::filesystem::path& path) {
    std::vector<std::string> parts = components(path);
    // The root and an empty path have no parent, whereas a single name such as "a" gives an empty
    // path, which `Project::open` checks for separately.
    if (parts.empty() || parts.back() == "/")
        return std::nullopt;
    parts.pop_back();
    return from_components(parts);
}

} // namespace studio::project
