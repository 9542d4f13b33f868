#pragma once

// Reading Amiga disk images (ADF, HDF, hardfile) without changing them: the Rigid Disk Block partition
// table, OFS and FFS volumes, folders and files. Every chain the reader follows is bounded by the volume's
// block count and every folder by the set of blocks it has listed, so a crafted image cannot loop.

#include <core/unique_fd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_manager::amiga_disk {

struct AmigaDiskError {
    enum class Kind { Unusable, Damaged, Missing, Io };
    Kind kind = Kind::Io;
    std::string message;
};

template <class T> using Result = std::expected<T, AmigaDiskError>;

struct Device {
    std::uint64_t first_block = 0;
    std::uint64_t block_count = 0;
    core::UniqueFd file;
    // False for a block outside the volume or a short read.
    bool read_block(std::uint32_t n, std::span<std::uint8_t, 512> into) const;
};

struct Partition {
    std::string name;
    std::uint64_t first_block = 0;
    std::uint64_t block_count = 0;
    std::array<std::uint8_t, 4> dos_type{};
    std::uint32_t block_size = 512;
    std::string dos_type_label() const;
};

struct Volume {
    Device device;
    std::string name;
    std::string filesystem;
    std::uint32_t root_block = 0;
};

enum class EntryKind { File, Directory, Link };

struct DirEntry {
    std::optional<std::uint64_t> size;
    std::optional<std::int64_t> modified;
    std::string raw_name;
    std::string name;
    std::uint32_t header_block = 0;
    EntryKind kind = EntryKind::File;
};

class FileStream {
  public:
    FileStream(std::string name, std::uint64_t size, core::UniqueFd pipe)
        : name_(std::move(name)), size_(size), pipe_(std::move(pipe)) {}
    // Bytes read, 0 at the clean end; the text of a failure otherwise.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

  private:
    std::string name_;
    std::uint64_t size_ = 0;
    std::uint64_t received_ = 0;
    core::UniqueFd pipe_;
    bool broken_ = false;
};

bool supports_path(const std::filesystem::path& path);
std::string decode_latin1(std::string_view bytes);

Result<Device> open_device(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count);
// None: no partition table (the image is one volume).
Result<std::optional<std::vector<Partition>>> inspect(const std::filesystem::path& path);
Result<Volume> mount(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count);
Result<std::vector<DirEntry>> list(const std::filesystem::path& path, std::uint64_t first_block,
                                   std::uint64_t block_count, std::uint32_t folder_block);
Result<std::uint32_t> walk(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count,
                           std::uint32_t start_block, const std::vector<std::string>& components);
Result<DirEntry> child(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count,
                       std::uint32_t folder_block, std::string_view name);
Result<FileStream> open_file(const std::filesystem::path& path, std::uint64_t first_block, std::uint64_t block_count,
                             const DirEntry& entry);

} // namespace file_manager::amiga_disk
