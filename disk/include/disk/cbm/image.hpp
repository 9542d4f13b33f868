#pragma once

#include <core/unique_fd.hpp>
#include <cstdint>
#include <disk/cbm/dirty_ranges.hpp>
#include <disk/cbm/disk_error.hpp>
#include <filesystem>
#include <span>
#include <vector>

namespace disk::cbm::image {

// An image file held in memory as a whole. Reading the file once (rather than mapping it) means
// a file that shrinks or vanishes underneath cannot fault the program; a writable image writes
// its changed byte ranges back to the same open file on `flush`, each changed byte once. An image
// made `in_memory` is writable but has no file: whoever made it writes its bytes out as a whole.
class Image {
  public:
    Image(Image&& other) noexcept = default;
    Image& operator=(Image&& other) noexcept = default;
    // Writes back what was changed and not yet flushed, so no change is lost with the image.
    ~Image();

    static Result<Image> open_read_only(const std::filesystem::path& path);
    static Result<Image> open_read_write(const std::filesystem::path& path);
    // Reads the file into an image that is writable in memory only (see `in_memory`).
    static Result<Image> open_in_memory(const std::filesystem::path& path);
    // Opens (or, when `exclusive`, creates with mode 0666) the file and sets its length to `size`.
    static Result<Image> create(const std::filesystem::path& path, std::uint64_t size, bool exclusive);
    // A read-only image over bytes the caller already read.
    static Image from_bytes(std::vector<std::uint8_t> bytes);
    // A writable image over the given bytes that no file backs; `flush` and `sync` write nothing.
    static Image in_memory(std::vector<std::uint8_t> bytes);

    Status check_writability() const;
    std::size_t size() const { return data_.size(); }
    std::span<const std::uint8_t> bytes() const { return data_; }
    // A writable view of [offset, offset + length); the range is written back on `flush`.
    std::span<std::uint8_t> bytes_mut(std::size_t offset, std::size_t length);
    // Writes the changed ranges back to the file (no sync to stable storage; see `sync`).
    Status flush();
    // Forces the file's content to stable storage.
    Status sync();

  private:
    Image() = default;
    static Result<Image> open(const std::filesystem::path& path, bool writable);

    std::vector<std::uint8_t> data_;
    core::UniqueFd fd_; // held only while a file-backed image is writable
    bool in_memory_ = false;
    DirtyRanges dirty_;
};

} // namespace disk::cbm::image
