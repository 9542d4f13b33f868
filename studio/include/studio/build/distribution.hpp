#pragma once

#include <studio/build/contract.hpp>
#include <studio/project/manifest.hpp>

#include <disk/cbm/build.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// D64 and D81 distribution images: the fresh build first, then the target's distribution contents.
namespace studio::build::distribution {

// One host file to put on a medium, and its name there.
struct ResolvedAsset {
    std::filesystem::path host;
    std::string name;
    bool operator==(const ResolvedAsset&) const = default;
};

using Result = std::expected<disk::cbm::BuildSummary, PlanError>;

std::expected<std::vector<ResolvedAsset>, PlanError> expand_assets(const std::filesystem::path& root,
                                                                   const std::vector<project::Asset>& assets);

// Builds <project>/build/<name>.d64 or .d81 and publishes it in one step; blocking.
Result create(const std::filesystem::path& root, const project::Target& target, const Artifact& artifact);

// The image file's stem: ASCII letters, digits and underscores kept, every other character one "-".
std::string host_file_stem(std::string_view name);

// "D64", "D81" or "disk" for the notice while the image is made.
std::string_view image_kind(const project::Target& target);

} // namespace studio::build::distribution
