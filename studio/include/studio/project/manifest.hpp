#pragma once

#include <studio/project/manifest_error.hpp>
#include <studio/project/project_error.hpp>

#include <core/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The records of a project file, "tamlore-project.json". Paths are kept as written; a relative one is
// relative to the project folder.
namespace studio::project {

enum class DistributionFormat { D64, D81 };

// A target's disk-image settings.
struct Distribution {
    DistributionFormat format = DistributionFormat::D64;
    std::string disk_name;
    std::string disk_id;
    std::optional<std::string> program_name; // none: the image builder's default

    bool operator==(const Distribution&) const = default;
};

enum class AssetKind { File, FolderContents };

// One entry of a target's distribution contents.
struct Asset {
    std::filesystem::path source;
    AssetKind kind = AssetKind::File;
    std::optional<std::string> name; // the file's name on the medium

    bool operator==(const Asset&) const = default;
};

struct Target {
    std::string name;
    std::string machine;
    std::string language;
    std::string dialect;
    std::string toolchain;
    std::string run_target;
    std::string run_arguments;
    std::filesystem::path entry;
    std::vector<std::filesystem::path> source_roots;
    std::vector<Asset> assets;
    std::optional<Distribution> distribution;
    core::json::Value::Object settings; // adapter id → its settings, kept as read
    std::optional<std::string> command;

    bool operator==(const Target&) const = default;

    // The stored distribution, else the machine's defaults ("c64" D64, "mega65" D81), else none.
    std::optional<Distribution> distribution_settings() const;
};

struct ProjectManifest {
    std::uint32_t version = 1;
    std::string name;
    std::string default_target;
    std::vector<Target> targets;
    std::vector<std::filesystem::path> folders; // attached explorer folders

    bool operator==(const ProjectManifest&) const = default;

    // Target operations. Each checks the changed manifest before it takes effect; on failure the
    // manifest is as it was.
    std::expected<void, ManifestError> add_target(Target target);
    std::expected<std::string, ManifestError> duplicate_target(std::string_view name);
    std::expected<std::string, ManifestError> add_default_target();
    std::expected<void, ManifestError> set_default_target(std::string_view name);
    // Whether the entry changed; an entry equal component by component is left alone.
    std::expected<bool, ManifestError> set_entry(std::string_view target, std::filesystem::path entry);

    const Target* find_target(std::string_view name) const;
};

// Checks version, targets, unique names and the default target, in that order.
std::expected<void, ManifestError> validate(const ProjectManifest& manifest);

// Reads a project file's text; the error is the reader's text ending in " at line L column C".
std::expected<ProjectManifest, ProjectError> read_manifest(std::string_view text);

// The file text: pretty JSON and a final line feed; fails when a path is not UTF-8.
std::expected<std::string, ProjectError> write_manifest(const ProjectManifest& manifest);

} // namespace studio::project
