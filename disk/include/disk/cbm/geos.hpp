#pragma once

#include <array>
#include <cstdint>
#include <disk/cbm/directory_entry.hpp>
#include <span>
#include <string>

namespace disk::cbm {

// A fixed-length text field of a GEOS info block.
struct GEOSString {
    std::span<const std::uint8_t> bytes;
    std::string to_escaped_string() const;
};

// The GEOS info block of a file: icon, addresses and descriptive texts.
struct GEOSInfo {
    std::array<std::uint8_t, 63> icon{};
    DirectoryFileType directory_type;
    bool flag4 = false, flag5 = false, locked = false, closed = false;
    GEOSFileType geos_type;
    GEOSFileStructure structure;
    std::uint16_t load_address = 0;
    std::uint16_t end_address = 0;
    std::uint16_t start_address = 0;
    std::array<std::uint8_t, 20> class_name{};
    std::array<std::uint8_t, 20> author{};
    std::array<std::uint8_t, 20> parent{};
    std::array<std::uint8_t, 23> application_data{};
    std::array<std::uint8_t, 96> description{};

    static GEOSInfo from_bytes(std::span<const std::uint8_t> block);
    std::string to_string() const;
};

} // namespace disk::cbm
