#pragma once

#include <core/unique_fd.hpp>
#include <cstdint>
#include <disk/cbm/disk_error.hpp>
#include <filesystem>
#include <span>
#include <vector>

namespace disk::cbm::image {

// An image file held in memory as a whole. Reading the file once (rather than mapping it) means
// a file that shrinks or vanishes underneath cannot fault the program; a writable image writes
// its changed bytes back to the same open file on `flush`.
class Image {
  public:
    Image(Image&& other) noexcept = default;
    Image& operator=(Image&& other) noexcept = default;
    // Writes back what was changed and not yet flushed, so no change is lost with the image.
    ~Image();

    static Result<Image> open_read_only(const std::filesystem::path& path);
    static Result<Image> open_read_write(const std::filesystem::path& path);
    // Opens (or, when `exclusive`, creates with mode 0666) the file and sets its length to `size`.
    static Result<Image> create(const std::filesystem::path& path, std::uint64_t size, bool exclusive);
    // A read-only image over bytes the caller already read.
    static Image from_bytes(std::vector<std::uint8_t> bytes);

    Status check_writability() const;
    std::size_t size() const { return data_.size(); }
    std::span<const std::uint8_t> bytes() const { return data_; }
    // A writable view of [offset, offset + length); the range is written back on `flush`.
    std::span<std::uint8_t> bytes_mut(std::size_t offset, std::size_t length);
    // Writes the changed range back to the file (no sync to stable storage; see `sync`).
    Status flush();
    // Forces the file's content to stable storage.
    Status sync();

  private:
    Image() = default;
    static Result<Image> open(const std::filesystem::path& path, bool writable);

    std::vector<std::uint8_t> data_;
    core::UniqueFd fd_; // held only while the image is writable
    std::size_t dirty_begin_ = SIZE_MAX;
    std::size_t dirty_end_ = 0;
};

} // namespace disk::cbm::image
