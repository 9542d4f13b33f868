#pragma once

// The reader of Amiga OFS and FFS volumes over a block device of 512-byte blocks.

#include <file_manager/amiga_image/amiga_disk.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace file_manager::amiga_disk::ffs {

enum class ReaderError {
    BlockRead,
    InvalidDosType,
    InvalidBlockType,
    InvalidSecondaryType,
    ChecksumMismatch,
    BlockOutOfRange,
    InvalidState,
    NotAFile,
    NotADirectory,
    InvalidDataSequence,
};
std::string_view text(ReaderError error);

template <class T> using Read = std::expected<T, ReaderError>;

inline constexpr std::int32_t st_root = 1;
inline constexpr std::int32_t st_dir = 2;
inline constexpr std::int32_t st_soft_link = 3;
inline constexpr std::int32_t st_dir_link = 4;
inline constexpr std::int32_t st_file = -3;
inline constexpr std::int32_t st_file_link = -4;

struct VolumeInfo {
    std::uint8_t flags = 0; // bit 0 FFS, bit 1 international, bit 2 directory cache
    std::string name;
    std::uint32_t root = 0;
};

struct RawEntry {
    std::uint32_t header = 0;
    std::string name;
    std::int32_t secondary_type = 0;
    std::uint32_t size = 0;
    std::int32_t days = 0;
    std::int32_t minutes = 0;
    std::int32_t ticks = 0;
};

Read<VolumeInfo> open_volume(const Device& device);

// Yields the entries of one folder: every hash slot, then its chain.
class FolderReader {
  public:
    static Read<FolderReader> open(const Device& device, std::uint32_t folder_block);
    Read<std::optional<RawEntry>> next();

  private:
    FolderReader(const Device& device, std::vector<std::uint32_t> slots) : device_(&device), slots_(std::move(slots)) {}
    const Device* device_;
    std::vector<std::uint32_t> slots_;
    std::size_t slot_ = 0;
    std::uint32_t chain_ = 0;
};

// Reads one file's bytes in order: OFS data blocks carry 488 bytes after a header, FFS blocks 512.
class FileReader {
  public:
    static Read<FileReader> open(const Device& device, const VolumeInfo& volume, std::uint32_t header_block);
    // Bytes read into `buffer`, 0 at the end of the file.
    Read<std::size_t> read(std::span<std::uint8_t> buffer);

  private:
    FileReader(const Device& device, bool ffs, std::uint32_t header, std::uint32_t size,
               std::vector<std::uint32_t> blocks)
        : device_(&device), ffs_(ffs), header_(header), remaining_(size), blocks_(std::move(blocks)) {}
    const Device* device_;
    bool ffs_ = false;
    std::uint32_t header_ = 0;
    std::uint32_t remaining_ = 0;
    std::vector<std::uint32_t> blocks_;
    std::size_t next_block_ = 0;
    std::array<std::uint8_t, 512> block_{};
    std::size_t block_at_ = 0;
    std::size_t block_end_ = 0;
};

} // namespace file_manager::amiga_disk::ffs
