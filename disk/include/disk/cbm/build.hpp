#pragma once

#include <cstdint>
#include <disk/cbm/image_service.hpp>
#include <disk/cbm/petscii.hpp>
#include <disk/cbm/staging_file.hpp>
#include <filesystem>
#include <string>
#include <vector>

namespace disk::cbm {

struct SourceFile {
    std::filesystem::path source;
    std::string name;
    FileType file_type = FileType::Prg;
};

struct BuildSpec {
    std::string name;
    std::string id;
    std::vector<SourceFile> files;
    Format format = Format::D64;
};

struct BuildSummary {
    std::filesystem::path path;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t image_bytes = 0;
};

// Checks every name first, builds the image in memory, writes it whole to a staging file beside the
// destination and publishes it by one rename, so a reader sees the old file or the finished image.
std::expected<BuildSummary, Error> build_and_publish(const BuildSpec& spec, const std::filesystem::path& destination,
                                                     Replace replace);
std::expected<BuildSummary, Error> build_atomic(const BuildSpec& spec, const std::filesystem::path& destination);

// A host text as a disk file name: trimmed, non-empty, no folders, at most 16 portable bytes.
std::expected<Petscii, Error> encoded_name(std::string_view text);
std::expected<std::vector<std::uint8_t>, Error> encode_name(std::string_view text);
// A host text as a disk name (trimmed, 1 to 16 portable bytes) and as a disk ID (trimmed, exactly two).
std::expected<Petscii, Error> checked_disk_name(std::string_view typed);
std::expected<Id, Error> checked_disk_id(std::string_view typed);

// Trims Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

inline constexpr std::string_view staging_prefix = ".tamlore-disk-";

} // namespace disk::cbm
