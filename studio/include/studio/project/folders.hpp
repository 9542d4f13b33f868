#pragma once

#include <studio/project/project.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The explorer roots (the project folder, then the attached folders) and attaching and detaching
// folders. Only the project file's "folders" list changes; nothing on disk is created or removed.
namespace studio::project::folders {

// The project folder first, then each attached folder joined onto it and normalised.
std::vector<std::filesystem::path> roots(const Project& project);

// The root that holds the path, by canonical forms; none when the path cannot be resolved.
std::optional<std::filesystem::path> owner(const Project& project, const std::filesystem::path& path);

std::expected<void, ProjectError> attach(Project& project, const std::filesystem::path& folder);
std::expected<void, ProjectError> detach(Project& project, const std::filesystem::path& folder);

// The last component as text; the whole path for a path without one.
std::string folder_name(const std::filesystem::path& path);

// The path relative to `base` ("..", then the rest), or unchanged when the two share no first component.
std::filesystem::path relative_to(const std::filesystem::path& path, const std::filesystem::path& base);

} // namespace studio::project::folders

namespace studio::project::explorer_folders {

using folders::folder_name;

// The first root of which the path is a component-wise prefix.
std::optional<std::filesystem::path> root_of(const std::vector<std::filesystem::path>& roots,
                                             const std::filesystem::path& path);

} // namespace studio::project::explorer_folders
