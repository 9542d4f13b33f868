/*
 * Creates a project on disk: the folder, then a starter file from the template, then the manifest.
 * `create` checks the name and derives the folder from it; `create_in` takes a folder the caller
 * has chosen, which may exist and hold files already. The manifest comes last, so a failure before
 * it leaves a folder that does not yet count as a project, and the same call can be made again.
 */
#include <studio/project/fs_ops.hpp>
#include <studio/project/project.hpp>
#include <studio/project/text.hpp>

#include "project/file_io.hpp"

#include <core/atomic_file.hpp>
#include <core/try.hpp>

#include <cerrno>
#include <fmt/format.h>

namespace studio::project {
namespace fs = std::filesystem;

namespace {

// Writes a new file whole or not at all; an existing file of that name is left as it is (even one that
// appears meanwhile).
std::error_code write_new_file(const fs::path& path, std::string_view bytes) {
    core::WriteOptions options;
    options.replace = core::Replace::No;
    auto written = core::write_file_atomically(path, bytes, options);
    // EEXIST counts as success, so the caller carries on with the file that is already there.
    if (written || written.error().code == EEXIST)
        return {};
    const int code = written.error().code;
    // An error code of 0 would read as success, so a failure that carries no code is reported as a
    // general I/O error.
    return code ? std::error_code(code, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

} // namespace

std::expected<Project, ProjectError> Project::create(const fs::path& parent, std::string_view name,
                                                     const ProjectTemplate& from, bool with_hardware) {
    // Trimming comes first, so a name of blanks is refused as empty and " demo " makes the folder
    // "demo".
    const std::string_view trimmed = trim_space(name);
    if (trimmed.empty())
        return std::unexpected(ProjectError{Fault::Name, "project name is empty"});
    // Joining `parent` with a name that starts with "/" would drop `parent` altogether, so
    // separators must be refused before the path is built.
    if (trimmed.find('/') != std::string_view::npos || trimmed.find('\\') != std::string_view::npos)
        return std::unexpected(ProjectError{Fault::Name, "project name cannot contain path separators"});
    // The folder is named after the project: the Explorer's name rules keep it a plain name inside
    // `parent` ("." and ".." would name the parent itself or the folder above it).
    if (auto valid = fs_ops::validate_name(trimmed); !valid)
        return std::unexpected(ProjectError{Fault::Name, valid.error().text()});
    return create_in(parent / fs::path(std::string(trimmed)), trimmed, from, with_hardware);
}

std::expected<Project, ProjectError> Project::create_in(const fs::path& folder, std::string_view name,
                                                        const ProjectTemplate& from, bool with_hardware) {
    const std::string_view trimmed = trim_space(name);
    if (trimmed.empty())
        return std::unexpected(ProjectError{Fault::Name, "project name is empty"});
    const fs::path manifest_file = folder / manifest_file_name;
    // A folder that already has a manifest is refused before anything is written to it.
    if (metadata_readable(manifest_file))
        return std::unexpected(
            ProjectError{Fault::Exists, fmt::format("{} already has a {}", folder.string(), manifest_file_name)});
    std::error_code error;
    // A directory that already exists is not an error here.
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected(
            ProjectError{Fault::Create, fmt::format("cannot create {}: {}", folder.string(), error.message())});
    const fs::path starter = folder / from.entry;
    // A starter file that is already present keeps its contents; `write_new_file` covers one that
    // appears between this check and the write.
    if (!metadata_readable(starter)) {
        if (const std::error_code written = write_new_file(starter, from.contents))
            return std::unexpected(
                ProjectError{Fault::Create, fmt::format("cannot write {}: {}", starter.string(), written.message())});
    }

    Project project;
    project.manifest.version = 1;
    project.manifest.name = std::string(trimmed);
    project.manifest.targets.push_back(template_target(from));
    // The second target differs from the first only in name and run target: "c64-acme" gains
    // "c64-acme-hardware", which runs on "c64-ultimate". A machine without a hardware run target
    // gets no second one, and no error.
    if (with_hardware) {
        if (const auto hardware = hardware_run_target(from.machine)) {
            Target second = project.manifest.targets.front();
            second.name = fmt::format("{}-hardware", from.id);
            second.run_target = *hardware;
            project.manifest.targets.push_back(std::move(second));
        }
    }
    project.manifest.default_target = project.manifest.targets.front().name;
    // This has to follow the creation of the folder, as only an existing path can be made
    // canonical.
    const fs::path canonical = fs::canonical(folder, error);
    project.root = error ? folder : canonical;
    project.on_disk = true;
    // `disk_text` is still unset here, so the save refuses to overwrite a manifest that appeared
    // after the check above.
    TAMLORE_TRY_VOID(project.save_manifest());
    return project;
}

} // namespace studio::project
