/*
 * Formats sector locations as text, stores a location as its two on-disk bytes, and reads a
 * two-byte id from raw bytes.
 */
#include <disk/cbm/block.hpp>
#include <fmt/format.h>

namespace disk::cbm::block {

std::string Location::to_string() const {
    return fmt::format("({},{})", track, sector);
}

// The target must hold at least two bytes; the track goes first.
void Location::to_bytes(std::span<std::uint8_t> target) const {
    target[0] = track;
    target[1] = sector;
}

std::string Location::format_locations(std::span<const Location> locations) {
    std::string out;
    for (const auto& location : locations) {
        if (!out.empty())
            out += ' ';
        out += location.to_string();
    }
    return out;
}

std::string Position::to_string() const {
    return fmt::format("({},{}@0x{:02x})", track, sector, offset);
}

} // namespace disk::cbm::block

namespace disk::cbm {

// Input shorter than two bytes leaves the remaining id bytes at their initial value.
Id Id::from_bytes(std::span<const std::uint8_t> bytes) {
    Id id;
    if (!bytes.empty())
        id.bytes[0] = bytes[0];
    if (bytes.size() > 1)
        id.bytes[1] = bytes[1];
    return id;
}

} // namespace disk::cbm
