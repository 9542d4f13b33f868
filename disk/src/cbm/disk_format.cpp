/*
 * Holds the fixed descriptions of the D64, D71 and D81 formats and answers questions derived from
 * them. Each DiskFormat points to its header description and BAM sections above, and takes its
 * track table from the geometry code.
 */
#include <algorithm>
#include <disk/cbm/disk_format.hpp>

namespace disk::cbm {
namespace {

constexpr std::array<std::uint8_t, 7> d64_padding{0xA0, 0xA1, 0xA4, 0xA7, 0xA8, 0xA9, 0xAA};
constexpr std::array<std::uint8_t, 5> d81_padding{0x14, 0x15, 0x18, 0x1B, 0x1C};

const HeaderFormat d64_header{{18, 0}, 0x00, 0x02, 0x90, 0xA2, 0xA5, std::nullopt, d64_padding, {'2', 'A'}, 'A'};
const HeaderFormat d71_header{{18, 0},     0x00,       0x02, 0x90, 0xA2, 0xA5, FixedByte{0x03, 0x80},
                              d64_padding, {'2', 'A'}, 'A'};
const HeaderFormat d81_header{{40, 0}, 0x00, 0x02, 0x04, 0x16, 0x19, std::nullopt, d81_padding, {'3', 'D'}, 'D'};

constexpr std::array<BAMSection, 1> d64_bam{{{0x05, 3, 4, 0x04, 4, 35, {18, 0}, {18, 0}}}};
constexpr std::array<BAMSection, 2> d71_bam{{
    {0x05, 3, 4, 0x04, 4, 35, {18, 0}, {18, 0}},
    {0x00, 3, 3, 0xDD, 1, 35, {53, 0}, {18, 0}},
}};
constexpr std::array<BAMSection, 2> d81_bam{{
    {0x11, 5, 6, 0x10, 6, 40, {40, 1}, {40, 1}},
    {0x11, 5, 6, 0x10, 6, 40, {40, 2}, {40, 2}},
}};

} // namespace

// Other code compares the addresses of these three objects to recognise a format, so pass them by
// reference or pointer.
const DiskFormat DiskFormat::d64{layouts::d64(), &d64_header, d64_bam, 18, 1, 0, 1, 35, 10, 3};
const DiskFormat DiskFormat::d71{layouts::d71(), &d71_header, d71_bam, 18, 1, 53, 1, 70, 6, 3};
const DiskFormat DiskFormat::d81{layouts::d81(), &d81_header, d81_bam, 40, 3, 0, 1, 80, 1, 1};

// Lists the blocks that formatting must mark as used.
std::vector<block::Location> DiskFormat::system_locations() const {
    std::vector<block::Location> locations{header_format->location};
    for (const auto& section : bam_format)
        locations.push_back(section.bitmap_block);
    locations.push_back(first_directory_block());
    if (reserved_track != 0) {
        for (unsigned s = 0; s < sectors(reserved_track); ++s)
            locations.push_back({reserved_track, static_cast<std::uint8_t>(s)});
    }
    // Header and BAM can share a block, and a reserved track can include a BAM block, so
    // duplicates are dropped to have each allocated once. For D64, 18/0, 18/0 and 18/1 become two
    // locations.
    std::sort(locations.begin(), locations.end());
    locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
    return locations;
}

// Adds up the sections: 35 + 35 = 70 for D71, 40 + 40 = 80 for D81.
std::size_t DiskFormat::bam_tracks() const {
    std::size_t tracks = 0;
    for (const auto& section : bam_format)
        tracks += section.tracks;
    return tracks;
}

} // namespace disk::cbm
