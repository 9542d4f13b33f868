#pragma once

#include <studio/project/manifest.hpp>
#include <studio/project/project_error.hpp>
#include <studio/project/project_template.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace studio::project {

inline constexpr std::string_view manifest_file_name = "tamlore-project.json";

// An open project: its folder, its manifest, and what the program last saw of its project file.
struct Project {
    std::filesystem::path root;           // canonical when it could be made so
    ProjectManifest manifest;             // always valid
    std::optional<std::string> disk_text; // the file's bytes as last read or written
    bool on_disk = false;                 // the project has a project file

    // Opens a folder (its project file) or a project file; a folder without one gives a default project
    // in memory. No path means the current folder.
    static std::expected<Project, ManifestError> open(std::optional<std::filesystem::path> path = std::nullopt);

    // Makes the folder named after the project inside `parent`.
    static std::expected<Project, ProjectError> create(const std::filesystem::path& parent, std::string_view name,
                                                       const ProjectTemplate& from, bool with_hardware);
    // Makes the project in `folder`, creating it when needed; never touches an existing project file or
    // starter file.
    static std::expected<Project, ProjectError> create_in(const std::filesystem::path& folder, std::string_view name,
                                                          const ProjectTemplate& from, bool with_hardware);

    std::filesystem::path manifest_path() const { return root / manifest_file_name; }

    // Writes the manifest, refusing when the file on disk is not the one last read or written.
    std::expected<void, ProjectError> save_manifest();
    // Saves an edit already made to `manifest`; on failure puts `previous` back.
    std::expected<void, ProjectError> save_or_restore(ProjectManifest previous);
};

// Writes `manifest` to the project file `file`, refusing when the file's bytes are not `disk_text` (the ones last
// read or written; none: the file must not exist). Gives the bytes written. Safe on any thread.
std::expected<std::string, ProjectError> write_manifest_checked(const std::filesystem::path& file,
                                                                const std::optional<std::string>& disk_text,
                                                                const ProjectManifest& manifest);

// The one target of a project that has no project file yet.
Target default_project_target();

} // namespace studio::project
