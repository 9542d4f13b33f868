#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace disk::cbm::block {

// The address of one 256-byte block: track from 1, sector from 0.
struct Location {
    std::uint8_t track = 0;
    std::uint8_t sector = 0;

    friend auto operator<=>(const Location&, const Location&) = default;
    std::string to_string() const;
    // Writes track then sector into the first two bytes of `target`.
    void to_bytes(std::span<std::uint8_t> target) const;
    static std::string format_locations(std::span<const Location> locations);
};

// A byte range inside one block; offset + size is at most 256.
struct Position {
    std::uint8_t track = 0;
    std::uint8_t sector = 0;
    std::uint8_t offset = 0;
    std::uint16_t size = 0;

    friend bool operator==(const Position&, const Position&) = default;
    Location location() const { return {track, sector}; }
    std::string to_string() const;
};

} // namespace disk::cbm::block

template <> struct std::hash<disk::cbm::block::Location> {
    std::size_t operator()(const disk::cbm::block::Location& location) const noexcept {
        return (std::size_t{location.track} << 8) | location.sector;
    }
};

namespace disk::cbm {

// The two-byte disk ID of a header.
struct Id {
    std::uint8_t bytes[2] = {0, 0};

    static Id from_bytes(std::span<const std::uint8_t> bytes);
    friend bool operator==(const Id&, const Id&) = default;
};

} // namespace disk::cbm
