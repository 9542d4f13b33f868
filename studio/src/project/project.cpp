/*
 * Opens a project from a folder or a manifest path, and saves its manifest only while the file on
 * disk is still the one that was read. Opening keeps the exact bytes in `disk_text`; saving
 * compares the file with them, replaces it, and stores the new text as the base for the next
 * comparison. A folder without a readable manifest still opens, as an in-memory project with one
 * default target. Code that edits the manifest passes the earlier copy to `save_or_restore`, so
 * that memory and disk agree again when a save fails.
 */
#include <studio/project/project.hpp>
#include <studio/project/text.hpp>

#include "project/file_io.hpp"

#include <core/try.hpp>

namespace studio::project {
namespace fs = std::filesystem;

namespace {

// `fs::canonical` fails for a path that does not exist; the path is then used as given, so opening
// goes on.
fs::path canonical_or_given(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical;
}

} // namespace

Target default_project_target() {
    return template_target(templates.front());
}

std::expected<Project, ManifestError> Project::open(std::optional<fs::path> path) {
    const fs::path given = path.value_or(".");
    fs::path folder;
    fs::path file;
    std::error_code error;
    if (fs::is_directory(given, error)) {
        folder = given;
        file = given / manifest_file_name;
    } else {
        file = given;
        // A bare file name has an empty parent path, which would not name a folder, so "." stands
        // in for it.
        const auto above = parent(given);
        folder = above && !above->empty() ? *above : fs::path(".");
    }
    Project project;
    project.root = canonical_or_given(folder);

    // This branch returns with `disk_text` unset, so a first save goes through only if no manifest
    // has appeared by then.
    if (!metadata_readable(file)) {
        std::error_code canonical_error;
        // The name is taken from the canonical folder because "." has no file name of its own:
        // opened in /work/demo it gives "demo", while "/" gives "untitled".
        const fs::path canonical = fs::canonical(folder, canonical_error);
        const auto last = canonical_error ? std::nullopt : file_name(canonical);
        project.manifest.version = 1;
        project.manifest.name = last ? path_text(*last) : "untitled";
        project.manifest.targets = {default_project_target()};
        project.manifest.default_target = project.manifest.targets.front().name;
        return project;
    }

    auto bytes = read_whole_file(file);
    if (!bytes)
        return std::unexpected(ManifestError::read(bytes.error()));
    auto manifest = read_manifest(*bytes);
    if (!manifest)
        return std::unexpected(ManifestError::parse(manifest.error().sentence));
    TAMLORE_TRY_VOID(validate(*manifest));
    project.manifest = std::move(*manifest);
    // The bytes are kept as read, not written anew from the manifest, because the check before a
    // save compares byte for byte.
    project.disk_text = std::move(*bytes);
    project.on_disk = true;
    return project;
}

std::expected<std::string, ProjectError> write_manifest_checked(const fs::path& file,
                                                                const std::optional<std::string>& disk_text,
                                                                const ProjectManifest& manifest) {
    const std::string changed_on_disk =
        std::string(manifest_file_name) +
        " changed on disk since Studio read it (a pull, or another editor?). Nothing was saved: reopen the "
        "project, then make the change again.";

    auto current = read_whole_file(file);
    if (!current) {
        if (current.error() != std::errc::no_such_file_or_directory)
            return std::unexpected(
                ProjectError{Fault::Read, "cannot read manifest before writing: " + current.error().message()});
        // A missing file is fine for a first save, but if text was read earlier the file has been
        // removed since, and that counts as a change.
        if (disk_text)
            return std::unexpected(ProjectError{Fault::ChangedOnDisk, changed_on_disk});
    } else if (!disk_text || *disk_text != *current) {
        // A file that exists though none was read is a conflict too, not only one whose bytes
        // differ.
        return std::unexpected(ProjectError{Fault::ChangedOnDisk, changed_on_disk});
    }

    auto text = write_manifest(manifest);
    if (!text)
        return std::unexpected(ProjectError{Fault::Write, "cannot serialize manifest: " + text.error().sentence});
    if (const std::error_code error = replace_file(file, *text))
        return std::unexpected(ProjectError{Fault::Write, "cannot write manifest: " + error.message()});
    return std::move(*text);
}

std::expected<void, ProjectError> Project::save_manifest() {
    // `disk_text` is assigned only on success, so after a failed save the next try still compares
    // with the last known text.
    disk_text = TAMLORE_TRY(write_manifest_checked(manifest_path(), disk_text, manifest));
    return {};
}

// Expects `manifest` to hold the change already and `previous` to be the state before it.
// `disk_text` needs no restoring, since a failed save leaves it alone.
std::expected<void, ProjectError> Project::save_or_restore(ProjectManifest previous) {
    const bool was_on_disk = on_disk;
    on_disk = true;
    auto saved = save_manifest();
    if (!saved) {
        manifest = std::move(previous);
        on_disk = was_on_disk;
    }
    return saved;
}

} // namespace studio::project
