#pragma once

#include <disk/cbm/bam.hpp>
#include <disk/cbm/block_device.hpp>
#include <disk/cbm/directory_entry.hpp>
#include <disk/cbm/disk_format.hpp>
#include <disk/cbm/header.hpp>
#include <disk/cbm/petscii.hpp>
#include <disk/cbm/validation_error.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace disk::cbm {

namespace file {
class File;
}
class DirectoryIterator;

using Name = std::span<const std::uint8_t>;

// An opened D64, D71 or D81 image. The three formats share every operation and differ only in
// their static records; the block device and the BAM are shared with the disk's files and writers.
class Disk {
  public:
    // Builds a disk of the given format; `InvalidLayout` when the file length does not suit it.
    static Result<Disk> from_image(const DiskFormat& native, image::Image image);

    const DiskFormat& native_disk_format() const { return *native_; }
    Result<DiskFormat> disk_format() const;
    Result<DiskFormat*> disk_format_mut();
    void set_disk_format(const DiskFormat& format) { format_ = format; }
    SharedDevice blocks() const { return blocks_; }

    Result<Header> header() const;
    Result<Header*> header_mut();
    void set_header(std::optional<Header> header) { header_ = std::move(header); }
    Status flush_header();

    Result<SharedBam> bam() const;
    void set_bam(std::optional<BAM> bam) { cbm::set_bam(bam_, std::move(bam)); }

    void initialize();
    Status write_format(const Petscii& name, Id id);

    DirectoryIterator iter() const;
    Result<std::vector<DirectoryEntry>> directory() const;
    Result<DirectoryEntry> find_directory_entry(Name name) const;
    Result<DirectoryEntry> next_free_directory_entry();
    Status write_directory_entry(const DirectoryEntry& entry);
    Status check_filename_availability(Name name) const;
    Status rename(Name old_name, Name new_name);

    Result<file::File> open_file(Name name) const;
    Result<file::File> open_file_from_entry(const DirectoryEntry& entry) const;
    Result<file::File> create_file(Name name, DirectoryFileType file_type, Scheme scheme);

    Result<Block> read_sector(std::uint8_t track, std::uint8_t sector) const;
    Status write_sector(std::uint8_t track, std::uint8_t sector, std::span<const std::uint8_t> bytes);
    Result<std::string> dump() const;
    const Petscii* name() const { return header_ ? &header_->name : nullptr; }
    Result<std::vector<ValidationError>> validate() const;
    Result<unsigned> blocks_free() const;

  private:
    Disk(const DiskFormat& native, SharedDevice blocks) : native_(&native), blocks_(std::move(blocks)) {}
    void write_drive_bam_headers(const DiskFormat& format, Id id);

    const DiskFormat* native_;
    std::optional<Header> header_;
    std::optional<DiskFormat> format_;
    SharedDevice blocks_;
    SharedBam bam_;
};

struct D64 {
    static Result<Disk> from_image(image::Image image);
    static Result<Disk> create(const std::filesystem::path& path, const Geometry& geometry, bool exclusive);
};
struct D71 {
    static Result<Disk> from_image(image::Image image);
};
struct D81 {
    static Result<Disk> from_image(image::Image image);
    static Result<Disk> create(const std::filesystem::path& path, const Geometry& geometry, bool exclusive);
};

// Opens an image file as a disk: by extension (d64, d71, d81, any case), else by trying D64, D71
// and D81 in turn on the exact file length.
Result<Disk> open(const std::filesystem::path& path, bool writable);
// The same, read into a disk that changes in memory only: the file is never written; the changed
// image is `blocks()->image_bytes()`.
Result<Disk> open_in_memory(const std::filesystem::path& path);

} // namespace disk::cbm
