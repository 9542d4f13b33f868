/*
 * Streams the contents of a linear file straight from the image file, one 256-byte sector at a
 * time. Image::reader finds the entry, checks its first sector and hands an open descriptor to an
 * ImageReader, whose read follows the sector links as the caller asks for bytes. The position
 * within the chain is kept between calls, so buffers of any size work.
 */
#include <algorithm>
#include <core/try.hpp>
#include <cerrno>
#include <disk/cbm/image_service.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace disk::cbm {

std::expected<ImageReader, Error> Image::reader(std::span<const std::uint8_t> raw_name) const {
    const ImageEntry* found = nullptr;
    for (const auto& entry : entries) {
        if (std::ranges::equal(entry.raw_name, raw_name)) {
            found = &entry;
            break;
        }
    }
    if (!found)
        return std::unexpected(Error::file_missing({raw_name.begin(), raw_name.end()}));
    if (!found->linear) {
        Error error{.kind = Error::NotStreamable};
        error.name = found->name;
        // Skips the star of an unclosed file and drops any lock mark, so "*REL <" becomes "REL".
        error.kind_text = found->type_label().substr(found->closed ? 0 : 1, 3);
        return std::unexpected(error);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(io_error("cannot open disk image " + path_text(path), IoError::from_errno(errno)));
    // The descriptor is still a plain int here, so this failure path must close it by hand; after
    // this check the ImageReader takes it over.
    if (auto index = geometry.sector_index(found->first_block.track, found->first_block.sector); !index) {
        ::close(fd);
        return std::unexpected(io_error("invalid first file sector", index.error()));
    }
    return ImageReader(fd, geometry, found->first_block);
}

ImageReader::ImageReader(int fd, ImageGeometry geometry, block::Location first)
    : fd_(fd), geometry_(geometry), visited_(geometry.sector_count(), 0), next_(first) {}

// Returns fewer bytes than requested only when the chain ends, so zero for a non-empty buffer
// means end of file.
Result<std::size_t> ImageReader::read(std::span<std::uint8_t> buffer) {
    std::size_t copied = 0;
    while (copied < buffer.size()) {
        if (cursor_ == end_) {
            if (!next_)
                break;
            auto location = *next_;
            next_.reset();
            auto n = TAMLORE_TRY(geometry_.sector_index(location.track, location.sector));
            // Each sector may be used once per file. This stops a looping chain from producing
            // data without end.
            if (visited_[n])
                return std::unexpected(
                    IoError::invalid_data(fmt::format("sector chain loops at {}/{}", location.track, location.sector)));
            visited_[n] = 1;
            std::size_t done = 0;
            while (done < 256) {
                ssize_t got =
                    ::pread(fd_.get(), block_ + done, 256 - done, static_cast<off_t>(std::uint64_t{n} * 256 + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return std::unexpected(IoError::from_errno(errno));
                if (got == 0)
                    return std::unexpected(IoError::invalid_data("the disk image ended inside a sector"));
                done += static_cast<std::size_t>(got);
            }
            // The first two bytes of a sector are its link, so data starts at offset 2 and a full
            // sector yields 254 bytes.
            cursor_ = 2;
            if (block_[0] != 0) {
                end_ = 256;
                next_ = block::Location{block_[0], block_[1]};
            } else {
                if (block_[1] == 0)
                    return std::unexpected(IoError::invalid_data(
                        fmt::format("invalid final-sector length at {}/{}", location.track, location.sector)));
                // In the last sector the second byte is the offset of the final data byte. A value
                // of 5 gives end_ = 6 and four bytes, offsets 2 to 5; a value of 1 gives none, and
                // the loop then stops because next_ is empty.
                end_ = block_[1] + 1u;
            }
        }
        auto count = std::min(buffer.size() - copied, end_ - cursor_);
        std::copy_n(block_ + cursor_, count, buffer.begin() + static_cast<std::ptrdiff_t>(copied));
        cursor_ += count;
        copied += count;
    }
    return copied;
}

} // namespace disk::cbm
