#pragma once

#include <disk/cbm/build.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/image_service.hpp>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace disk::cbm::mutate {

struct Import {
    std::filesystem::path source;
    std::string name;
    FileType file_type = FileType::Prg;
};
struct Delete {
    std::vector<std::uint8_t> raw_name;
};
struct Rename {
    std::vector<std::uint8_t> from;
    std::string to;
};
using Mutation = std::variant<Import, Delete, Rename>;

// Applies one change to a copy of the image beside it, re-validates the copy and only then
// renames it over the image. Changes to one image are serialised: each works on the state the
// previous one published.
std::expected<Image, Error> apply(const std::filesystem::path& path, const Mutation& mutation);
// A new, empty image; never replaces an existing file.
std::expected<Image, Error> create_image(Format format, std::string_view name, std::string_view id,
                                         const std::filesystem::path& path);
// Makes the change to a disk whose listing is `image` (see `open_in_memory`), block availability map included.
std::expected<void, Error> mutate_in_memory(Disk& disk, const Image& image, const Mutation& mutation);
Error mutation_error(std::string context, std::string_view name, const IoError& error);

} // namespace disk::cbm::mutate
