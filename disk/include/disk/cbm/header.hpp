/*
 * Holds the fields of a disk's header block in decoded form, either read from a device or built
 * for a new disk, and writes them back at the offsets a HeaderFormat gives.
 */
#pragma once

#include <array>
#include <disk/cbm/block_device.hpp>
#include <disk/cbm/disk_format.hpp>
#include <disk/cbm/petscii.hpp>
#include <optional>

namespace disk::cbm {

// The GEOS signature and border block carried by the header block of a GEOS disk.
struct GEOSDiskHeader {
    std::array<std::uint8_t, 16> id{};
    block::Location border_block;

    static std::optional<GEOSDiskHeader> from_block(std::span<const std::uint8_t> header_block);
};

struct Header {
    Petscii name;
    std::optional<GEOSDiskHeader> geos_header;
    block::Location directory;
    Id id;
    std::array<std::uint8_t, 2> dos_type{};
    std::uint8_t dos_version = 0;

    // Takes no device, so nothing reaches the image until write() is called on the result.
    static Header for_format(const HeaderFormat& header_format, const DiskFormat& format, Petscii name, Id id);
    static Result<Header> read(const BlockDevice& device, const HeaderFormat& header_format);
    Status write(BlockDevice& device, const HeaderFormat& header_format) const;
};

} // namespace disk::cbm
