#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace disk::cbm {

// One row of a static track table; row 0 is all zero so that a track number indexes it.
struct TrackLayout {
    std::uint32_t byte_offset = 0;
    std::uint16_t first_sector = 0;
    std::uint8_t sectors = 0;
};

namespace layouts {
std::span<const TrackLayout> d64();
std::span<const TrackLayout> d71();
std::span<const TrackLayout> d81();
} // namespace layouts

// The layout of one image file: which tracks are present and whether an error table follows.
struct Geometry {
    std::span<const TrackLayout> layout;
    std::uint8_t track_count = 0;
    bool has_error_table = false;

    std::uint32_t sector_count() const;
    std::uint64_t size() const;
    std::uint64_t sectors_end() const;
    std::uint8_t sectors(std::uint8_t track) const;
    bool contains(std::uint8_t track, std::uint8_t sector) const;

    static const Geometry d64_35;
    static const Geometry d64_35_errors;
    static const Geometry d64_40;
    static const Geometry d64_40_errors;
    static const Geometry d71;
    static const Geometry d71_errors;
    static const Geometry d81;
    static const Geometry d81_errors;
};

} // namespace disk::cbm
