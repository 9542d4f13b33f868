#pragma once

#include <disk/cbm/stream.hpp>

#include <core/unique_fd.hpp>
#include <cstdint>
#include <disk/cbm/block.hpp>
#include <disk/cbm/directory_entry.hpp>
#include <disk/cbm/service_error.hpp>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace disk::cbm {

// The formats the service accepts.
enum class Format : std::uint8_t { D64, D81 };

std::string_view extension(Format format);
std::string_view label(Format format);

struct ImageGeometry {
    Format format = Format::D64;
    std::uint8_t tracks = 35; // 35 or 40 for D64, 80 for D81
    bool error_table = false;

    std::uint32_t sector_count() const;
    std::uint64_t sectors_end() const { return std::uint64_t{sector_count()} * 256; }
    Result<std::uint32_t> sector_index(std::uint8_t track, std::uint8_t sector) const;
    block::Location location_of(std::uint32_t index) const;
};

std::expected<Format, Error> format_from_path(const std::filesystem::path& path);
std::expected<ImageGeometry, Error> format_geometry(Format format, std::uint64_t size);

enum class FileType : std::uint8_t { Prg, Seq, Usr };
std::optional<FileType> file_type_from_host_extension(const std::filesystem::path& path);
DirectoryFileType directory_type_of(FileType type);

struct ImageEntry {
    std::vector<std::uint8_t> raw_name;
    std::string name;
    std::string host_name;
    DirectoryFileType file_type;
    std::uint16_t block_count = 0;
    block::Location first_block;
    bool closed = false;
    bool locked = false;
    bool linear = false;
    std::optional<std::uint64_t> size;

    std::string type_label() const;
};

class ImageReader;

// A snapshot of an opened image; it owns no file handle.
struct Image {
    std::filesystem::path path;
    std::string name;
    std::vector<ImageEntry> entries;
    ImageGeometry geometry;
    Format format = Format::D64;

    std::expected<ImageReader, Error> reader(std::span<const std::uint8_t> raw_name) const;
    // What a GEOS file, which has no byte stream of its own, shows instead: its structure and info block, then
    // every record in hexadecimal. None for every other file.
    std::expected<std::optional<std::string>, Error> geos_description(std::span<const std::uint8_t> raw_name) const;
};

// Streams one linear file sector by sector from the image file.
class ImageReader final : public ByteSource {
  public:
    ImageReader(ImageReader&& other) noexcept = default;
    ImageReader& operator=(ImageReader&&) noexcept = default;
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override;

  private:
    friend struct Image;
    ImageReader(int fd, ImageGeometry geometry, block::Location first);

    core::UniqueFd fd_;
    ImageGeometry geometry_;
    std::vector<std::uint8_t> visited_;
    std::uint8_t block_[256] = {};
    std::size_t cursor_ = 0;
    std::size_t end_ = 0;
    std::optional<block::Location> next_;
};

// Opens and checks an image strictly: size, error table, header link, directory, every chain.
std::expected<Image, Error> open_image(const std::filesystem::path& path);

// The steps of `open_image`, over the image's bytes.
std::expected<void, Error> validate_error_table(const std::filesystem::path& path, const ImageGeometry& geometry,
                                                std::span<const std::uint8_t> bytes);
std::expected<void, Error> validate_formatted(const std::filesystem::path& path, const ImageGeometry& geometry,
                                              std::span<const std::uint8_t> bytes);
Result<std::uint64_t> scan_chain(std::span<const std::uint8_t> bytes, const ImageGeometry& geometry, std::uint8_t track,
                                 std::uint8_t sector);

} // namespace disk::cbm
