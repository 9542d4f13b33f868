/*
 * Climbs from a path through its parents until a folder holds ".git" or no parent is left.
 */
#include "find_repo_root.hpp"

#include "path_text.hpp"

#include <sys/stat.h>

namespace editor::fs_agent::git {

namespace {

bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Any failure of `stat`, a denied permission as much as a missing entry, counts as no entry, and
// the climb goes on.
bool holds_git_entry(const std::string& folder) {
    struct stat status {};
    return ::stat(path_text::join(folder, ".git").c_str(), &status) == 0;
}

} // namespace

std::optional<std::string> find_repo_root(const std::string& path) {
    std::optional<std::string> folder = path;
    if (!is_folder(path)) {
        folder = path_text::parent(path);
    }
    while (folder) {
        if (holds_git_entry(*folder)) {
            return folder;
        }
        folder = path_text::parent(*folder);
    }
    return std::nullopt;
}

} // namespace editor::fs_agent::git
