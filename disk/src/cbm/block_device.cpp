/*
 * Gives bounds-checked access to the 256-byte sectors of a disk, and implements that access over
 * an image held in memory. The general read, write and dump helpers go through sector and
 * sector_mut, which the image-backed device answers by turning track and sector into a byte
 * offset. Spans returned by the read functions point into the device's storage, while sector_owned
 * makes a copy. Access for writing first asks whether the image may be written.
 */
#include <core/try.hpp>

#include <algorithm>
#include <disk/cbm/block_device.hpp>
#include <disk/cbm/petscii.hpp>
#include <fmt/format.h>

namespace disk::cbm {

Result<Block> BlockDevice::sector_owned(std::uint8_t track, std::uint8_t sector_number) const {
    auto view = TAMLORE_TRY(sector(track, sector_number));
    Block copy;
    std::copy(view.begin(), view.end(), copy.begin());
    return copy;
}

Result<std::span<const std::uint8_t>> BlockDevice::read_position(const block::Position& position) const {
    // A position has to stay inside its sector: offset 224 with size 32 ends at 256 and passes,
    // while offset 225 with size 32 is refused.
    if (position.offset + position.size > 256)
        return fail(DiskError::InvalidOffset);
    auto view = TAMLORE_TRY(sector(position.track, position.sector));
    return view.subspan(position.offset, position.size);
}

Status BlockDevice::positioned_read(PositionedData& record) const {
    auto position = TAMLORE_TRY(record.position());
    auto bytes = TAMLORE_TRY(read_position(position));
    return record.positioned_read(bytes);
}

Status BlockDevice::positioned_write(const PositionedData& record) {
    auto position = TAMLORE_TRY(record.position());
    // Writability is tested before the range, so a read-only image reports that error even for a
    // bad offset.
    TAMLORE_TRY_VOID(check_writability());
    if (position.offset + position.size > 256)
        return fail(DiskError::InvalidOffset);
    auto view = TAMLORE_TRY(sector_mut(position.track, position.sector));
    return record.positioned_write(view.subspan(position.offset, position.size));
}

// Input shorter than 256 bytes leaves the rest of the sector as it was, and bytes beyond 256 are
// dropped.
Status BlockDevice::write_block(block::Location location, std::span<const std::uint8_t> bytes) {
    auto view = TAMLORE_TRY(sector_mut(location.track, location.sector));
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 256), view.begin());
    return {};
}

Result<std::string> BlockDevice::dump() const {
    std::string out;
    const auto& geo = geometry();
    for (unsigned track = 1; track <= geo.track_count; ++track) {
        // The layout is indexed by the track number itself, which starts at 1, so no subtraction
        // is needed.
        for (unsigned s = 0; s < geo.layout[track].sectors; ++s) {
            auto view = TAMLORE_TRY(sector(static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(s)));
            out += fmt::format("\ntrack {:02} sector {:02}\n", track, s);
            out += hex(view);
            out += '\n';
        }
    }
    if (auto table = error_table()) {
        out += "\nError table:\n";
        // The index runs on across tracks, one table byte per sector. If track 1 has 21 sectors,
        // sector 0 of track 2 uses byte 21. A table that is too short just ends the output early.
        std::size_t at = 0;
        for (unsigned track = 1; track <= geo.track_count; ++track) {
            out += fmt::format("track {:02}: ", track);
            for (unsigned s = 0; s < geo.layout[track].sectors && at < table->size(); ++s, ++at)
                out += fmt::format("{:02x} ", (*table)[at]);
            out += '\n';
        }
    }
    return out;
}

ImageBlockDevice::ImageBlockDevice(image::Image image, const Geometry& geometry)
    : image_(std::move(image)), geometry_(&geometry) {}

Status ImageBlockDevice::check_writability() const {
    return image_.check_writability();
}

Result<std::size_t> ImageBlockDevice::offset_of(std::uint8_t track, std::uint8_t sector_number) const {
    if (!geometry_->contains(track, sector_number))
        return fail(DiskError::InvalidLocation);
    std::size_t offset = geometry_->layout[track].byte_offset + std::size_t{sector_number} * 256;
    // The geometry may describe more sectors than the image holds, so the end of the sector is
    // checked against the real size too.
    if (offset + 256 > image_.size())
        return fail(DiskError::InvalidOffset);
    return offset;
}

Result<std::span<const std::uint8_t>> ImageBlockDevice::sector(std::uint8_t track, std::uint8_t sector_number) const {
    auto offset = TAMLORE_TRY(offset_of(track, sector_number));
    return image_.bytes().subspan(offset, 256);
}

Result<std::span<std::uint8_t>> ImageBlockDevice::sector_mut(std::uint8_t track, std::uint8_t sector_number) {
    TAMLORE_TRY_VOID(check_writability());
    auto offset = TAMLORE_TRY(offset_of(track, sector_number));
    return image_.bytes_mut(offset, 256);
}

std::optional<std::span<const std::uint8_t>> ImageBlockDevice::error_table() const {
    if (!geometry_->has_error_table)
        return std::nullopt;
    // Clamping the start keeps subspan valid: an image that ends before the table yields an empty
    // span.
    auto start = std::min<std::size_t>(geometry_->sectors_end(), image_.size());
    return image_.bytes().subspan(start);
}

Result<std::optional<std::span<std::uint8_t>>> ImageBlockDevice::error_table_mut() {
    TAMLORE_TRY_VOID(check_writability());
    // A geometry without an error table is a success holding an empty optional, distinct from the
    // error for a read-only image.
    if (!geometry_->has_error_table)
        return std::optional<std::span<std::uint8_t>>{};
    auto start = std::min<std::size_t>(geometry_->sectors_end(), image_.size());
    return std::optional(image_.bytes_mut(start, image_.size() - start));
}

Status ImageBlockDevice::flush() {
    return image_.flush();
}

} // namespace disk::cbm
