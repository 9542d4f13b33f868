/*
 * Maps tracks and sectors to positions in an image for the supported disk layouts. Tables built at
 * compile time give each track's byte offset, first sector number and sector count, and a Geometry
 * joins one table with a track count and an optional error table.
 */
#include <array>
#include <disk/cbm/geometry.hpp>

namespace disk::cbm {
namespace {

// Row 0 stays zero so that a track number is its own index, which is why Rows is one more than the
// track count. On a D64, track 2 starts at sector 21, byte 21 * 256 = 5376.
template <std::size_t Rows> constexpr std::array<TrackLayout, Rows> make_layout(std::uint8_t (*sectors_of)(unsigned)) {
    std::array<TrackLayout, Rows> table{};
    std::uint32_t first = 0;
    for (unsigned track = 1; track < Rows; ++track) {
        auto sectors = sectors_of(track);
        table[track] = TrackLayout{first * 256, static_cast<std::uint16_t>(first), sectors};
        first += sectors;
    }
    return table;
}

constexpr std::uint8_t d64_zone(unsigned track) {
    if (track <= 17)
        return 21;
    if (track <= 24)
        return 19;
    if (track <= 30)
        return 18;
    return 17;
}

constexpr std::uint8_t d71_zone(unsigned track) {
    // The second side repeats the zones of the first: track 36 is treated as track 1 and has 21
    // sectors.
    return d64_zone(track > 35 ? track - 35 : track);
}

constexpr std::uint8_t d81_zone(unsigned) {
    return 40;
}

constexpr auto d64_table = make_layout<41>(d64_zone);
constexpr auto d71_table = make_layout<71>(d71_zone);
constexpr auto d81_table = make_layout<81>(d81_zone);

} // namespace

namespace layouts {
std::span<const TrackLayout> d64() {
    return d64_table;
}
std::span<const TrackLayout> d71() {
    return d71_table;
}
std::span<const TrackLayout> d81() {
    return d81_table;
}
} // namespace layouts

// Shares the 40-track table; track_count decides how much of it is valid.
const Geometry Geometry::d64_35{d64_table, 35, false};
const Geometry Geometry::d64_35_errors{d64_table, 35, true};
const Geometry Geometry::d64_40{d64_table, 40, false};
const Geometry Geometry::d64_40_errors{d64_table, 40, true};
const Geometry Geometry::d71{d71_table, 70, false};
const Geometry Geometry::d71_errors{d71_table, 70, true};
const Geometry Geometry::d81{d81_table, 80, false};
const Geometry Geometry::d81_errors{d81_table, 80, true};

std::uint32_t Geometry::sector_count() const {
    const auto& last = layout[track_count];
    return last.first_sector + last.sectors;
}

std::uint64_t Geometry::sectors_end() const {
    const auto& last = layout[track_count];
    return std::uint64_t{last.byte_offset} + std::uint64_t{last.sectors} * 256;
}

// The error table adds one byte per sector: 683 * 256 = 174848 bytes for 35 tracks, or 175531 with
// the table.
std::uint64_t Geometry::size() const {
    return sectors_end() + (has_error_table ? sector_count() : 0);
}

// Track 0 and tracks past the end have 0 sectors, which makes contains() refuse every sector on
// them.
std::uint8_t Geometry::sectors(std::uint8_t track) const {
    return track >= 1 && track <= track_count ? layout[track].sectors : 0;
}

bool Geometry::contains(std::uint8_t track, std::uint8_t sector) const {
    return sector < sectors(track);
}

} // namespace disk::cbm
