#pragma once

#include <array>
#include <cstdint>
#include <disk/cbm/block.hpp>
#include <disk/cbm/geometry.hpp>
#include <optional>
#include <span>
#include <vector>

namespace disk::cbm {

// Where one run of tracks keeps its BAM bitmaps and free counts.
struct BAMSection {
    std::uint8_t bitmap_offset;
    std::uint8_t bitmap_size;
    std::uint8_t bitmap_stride;
    std::uint8_t count_offset;
    std::uint8_t count_stride;
    std::uint8_t tracks;
    block::Location bitmap_block;
    block::Location count_block;
};

struct FixedByte {
    std::uint8_t offset;
    std::uint8_t value;
};

// Where the fields of the header block lie and what formatting writes into them.
struct HeaderFormat {
    block::Location location;
    std::uint8_t directory_offset;
    std::uint8_t dos_version_offset;
    std::uint8_t name_offset;
    std::uint8_t id_offset;
    std::uint8_t dos_type_offset;
    std::optional<FixedByte> fixed_byte;
    std::span<const std::uint8_t> padding;
    std::array<std::uint8_t, 2> dos_type;
    std::uint8_t dos_version;
};

// The static layout record of a format; nothing else knows a format's track or offset numbers.
struct DiskFormat {
    std::span<const TrackLayout> layout;
    const HeaderFormat* header_format;
    std::span<const BAMSection> bam_format;
    std::uint8_t directory_track;
    std::uint8_t first_directory_sector;
    std::uint8_t reserved_track;
    std::uint8_t first_track;
    std::uint8_t last_track;
    std::uint8_t interleave;
    std::uint8_t directory_interleave;

    static const DiskFormat d64;
    static const DiskFormat d71;
    static const DiskFormat d81;

    std::uint8_t sectors(std::uint8_t track) const { return track < layout.size() ? layout[track].sectors : 0; }
    block::Location first_directory_block() const { return {directory_track, first_directory_sector}; }
    // Blocks that formatting marks allocated, sorted and without duplicates.
    std::vector<block::Location> system_locations() const;
    std::size_t bam_tracks() const;
};

} // namespace disk::cbm
