/*
 * Keeps the list of folders attached to a project. The manifest stores them relative to the
 * project root where that is possible, and roots turns them back into full paths. attach and
 * detach change the list in memory, save the manifest and take the change back when saving fails.
 * owner compares locations resolved on disk, whereas root_of compares path components as given.
 */
#include <studio/project/folders.hpp>
#include <studio/project/fs_ops.hpp>
#include <studio/project/text.hpp>

#include <algorithm>
#include <fmt/format.h>

namespace studio::project::folders {
namespace fs = std::filesystem;

namespace {

// Compares whole components, so "/p/artwork" is not taken to lie under "/p/art" as it would be in
// a plain string comparison. A path is a prefix of itself.
bool has_prefix(const fs::path& path, const fs::path& prefix) {
    const std::vector<std::string> whole = components(path);
    const std::vector<std::string> head = components(prefix);
    return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}

// Gives nothing when the path does not exist or cannot be resolved, because canonical needs a real
// file or folder.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Equal as paths, or resolving to one canonical folder.
bool same_folder(const fs::path& a, const fs::path& b) {
    if (same_path(a, b))
        return true;
    const auto real_a = resolved(a);
    const auto real_b = resolved(b);
    return real_a && real_b && same_path(*real_a, *real_b);
}

} // namespace

// The project folder always comes first; attach relies on index 0 to choose its message. An
// absolute manifest entry replaces project.root in the join, so it comes through as itself.
std::vector<fs::path> roots(const Project& project) {
    std::vector<fs::path> list{project.root};
    for (const fs::path& entry : project.manifest.folders)
        list.push_back(fs_ops::normalize(project.root / entry));
    return list;
}

// Both sides are resolved before comparing, so a path reached through a symbolic link belongs to
// the root that really holds it. The root is returned in its unresolved spelling, and the project
// folder is tried before the attached ones.
std::optional<fs::path> owner(const Project& project, const fs::path& path) {
    const auto real = resolved(path);
    if (!real)
        return std::nullopt;
    if (is_folder(project.root)) {
        if (const auto real_root = resolved(project.root); real_root && has_prefix(*real, *real_root))
            return project.root;
    }
    for (const fs::path& entry : project.manifest.folders) {
        const fs::path attached = fs_ops::normalize(project.root / entry);
        if (!is_folder(attached))
            continue;
        if (const auto real_attached = resolved(attached); real_attached && has_prefix(*real, *real_attached))
            return attached;
    }
    return std::nullopt;
}

std::expected<void, ProjectError> attach(Project& project, const fs::path& folder) {
    const std::string name = folder_name(folder);
    if (!is_folder(folder))
        return std::unexpected(ProjectError{Fault::Folder, fmt::format("{} is not a folder", name)});
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error)
        return std::unexpected(
            ProjectError{Fault::Folder, fmt::format("cannot resolve {}: {}", name, error.message())});
    const std::vector<fs::path> current = roots(project);
    for (std::size_t i = 0; i < current.size(); ++i) {
        // A root that has gone missing cannot be resolved, so its written path still takes part in
        // the duplicate and overlap checks.
        const fs::path real_root = resolved(current[i]).value_or(current[i]);
        if (same_path(real_root, real))
            return std::unexpected(
                ProjectError{Fault::Folder, name + (i == 0 ? " is the project folder" : " is already attached")});
        // Overlap is refused in both directions: with "/p/art" attached, neither "/p/art/tiles"
        // nor "/p" can be added. Otherwise one file could sit under two roots.
        if (has_prefix(real_root, real) || has_prefix(real, real_root))
            return std::unexpected(
                ProjectError{Fault::Folder, fmt::format("{} overlaps {}", name, folder_name(current[i]))});
    }
    project.manifest.folders.push_back(relative_to(real, project.root));
    if (auto saved = project.save_manifest(); !saved) {
        // The new entry is the last one, so popping it restores the list as it was before the
        // failed save.
        project.manifest.folders.pop_back();
        return saved;
    }
    project.on_disk = true;
    return {};
}

std::expected<void, ProjectError> detach(Project& project, const fs::path& folder) {
    // An absolute folder replaces project.root in this join, so callers may pass either a full
    // path or one relative to the root.
    const fs::path target = fs_ops::normalize(project.root / folder);
    if (same_folder(target, fs_ops::normalize(project.root)))
        return std::unexpected(ProjectError{Fault::Folder, "the project folder cannot be detached"});
    std::vector<fs::path>& entries = project.manifest.folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // same_folder tries the written paths first, so an attached folder that has been deleted
        // from disk can still be detached.
        if (!same_folder(fs_ops::normalize(project.root / entries[i]), target))
            continue;
        // Copied before the erase so that a failed save can put the entry back at the same index,
        // keeping the order of the roots.
        const fs::path removed = entries[i];
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto saved = project.save_manifest(); !saved) {
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), removed);
            return saved;
        }
        project.on_disk = true;
        return {};
    }
    return std::unexpected(ProjectError{Fault::Folder, fmt::format("{} is not attached", folder_name(folder))});
}

std::string folder_name(const fs::path& path) {
    if (const auto last = file_name(path))
        return path_text(*last);
    return path_text(path);
}

// Drops the shared leading components, then climbs out of what is left of base. From base
// "/home/a/game" to "/home/a/lib", one base component remains, which gives "../lib". Equal paths
// give ".". Nothing is looked up on disk.
fs::path relative_to(const fs::path& path, const fs::path& base) {
    const std::vector<std::string> parts = components(path);
    const std::vector<std::string> base_parts = components(base);
    if (parts.empty() != base_parts.empty())
        return path;
    // Without a common first component, as with one absolute and one relative path, no relative
    // form exists and the path is returned unchanged.
    if (!parts.empty() && parts.front() != base_parts.front())
        return path;
    std::size_t shared = 0;
    while (shared < parts.size() && shared < base_parts.size() && parts[shared] == base_parts[shared])
        ++shared;
    std::vector<std::string> result(base_parts.size() - shared, "..");
    result.insert(result.end(), parts.begin() + static_cast<std::ptrdiff_t>(shared), parts.end());
    if (result.empty())
        return ".";
    return from_components(result);
}

} // namespace studio::project::folders

namespace studio::project::explorer_folders {

// Returns the first root in list order whose components begin the path, so the order matters if
// roots are nested.
std::optional<std::filesystem::path> root_of(const std::vector<std::filesystem::path>& roots,
                                             const std::filesystem::path& path) {
    const std::vector<std::string> parts = components(path);
    for (const auto& root : roots) {
        const std::vector<std::string> head = components(root);
        if (head.size() <= parts.size() && std::equal(head.begin(), head.end(), parts.begin()))
            return root;
    }
    return std::nullopt;
}

} // namespace studio::project::explorer_folders
