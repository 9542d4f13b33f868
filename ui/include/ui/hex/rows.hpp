#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ui::hex {

// Layout of one hex-dump row: the width of its address column and how many bytes it shows.
struct RowGeometry {
    std::size_t address_digits = 8;
    std::size_t bytes_per_row = 16;

    // The byte under a character column of a formatted row: one of its two hex digits or its
    // character cell. The data is not consulted: in a short last row the caller checks the byte exists.
    std::optional<std::size_t> byte_at_column(std::size_t column) const;
};

// Hex digits of the last offset of a buffer of this length, at least 8.
std::size_t address_width(std::uint64_t length);

// One row in the `hexdump -C` layout (uppercase digits), or nothing past the end of the data.
std::optional<std::string> format_row(std::span<const std::uint8_t> data, std::size_t row, std::size_t bytes_per_row);

} // namespace ui::hex
