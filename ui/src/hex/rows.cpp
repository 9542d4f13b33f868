/*
 * Formats one line of a hex dump and maps a text column back to a byte index within the row. Both
 * directions count the same layout by hand: address, two spaces, hex pairs, then the characters
 * between bars. A change to the spacing in format_row must be repeated in hex_column and
 * byte_at_column.
 */
#include <ui/hex/rows.hpp>

#include <fmt/format.h>

namespace ui::hex {

namespace {

// With sixteen bytes a row, a second space stands between byte 7 and byte 8.
std::size_t hex_column(std::size_t address_digits, std::size_t bytes_per_row, std::size_t i) {
    // With 8 address digits and 16 bytes a row, byte 8 starts at 8 + 2 + 24 + 1 = 35.
    return address_digits + 2 + 3 * i + ((bytes_per_row == 16 && i >= 8) ? 1 : 0);
}

std::size_t extra_gap(std::size_t bytes_per_row) {
    return bytes_per_row == 16 ? 1 : 0;
}

} // namespace

std::size_t address_width(std::uint64_t length) {
    // Width follows the last offset, not the length: 0x100000000 bytes still need 8 digits, one
    // more byte needs 9.
    std::uint64_t last = length == 0 ? 0 : length - 1;
    std::size_t digits = 1;
    while (last >>= 4)
        ++digits;
    return digits < 8 ? 8 : digits;
}

std::optional<std::string> format_row(std::span<const std::uint8_t> data, std::size_t row, std::size_t bytes_per_row) {
    if (bytes_per_row == 0)
        return std::nullopt;
    std::size_t start = 0;
    if (__builtin_mul_overflow(row, bytes_per_row, &start) || start >= data.size())
        return std::nullopt;
    // Subtracting first keeps the sum from overflowing.
    std::size_t end = std::min(data.size() - start, bytes_per_row) + start;

    std::string out = fmt::format("{:0{}X}  ", start, address_width(data.size()));
    out.reserve(out.size() + 4 * bytes_per_row + 6);
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes_per_row; ++i) {
        if (i > 0)
            out += (bytes_per_row == 16 && i == 8) ? "  " : " ";
        if (start + i < end) {
            out += digits[data[start + i] >> 4];
            out += digits[data[start + i] & 0xF];
        } else {
            // Blanks stand in for absent bytes so the character column stays aligned in a short
            // last row.
            out += "  ";
        }
    }
    out += "  |";
    for (std::size_t i = start; i < end; ++i)
        out += (data[i] >= 0x20 && data[i] <= 0x7E) ? static_cast<char>(data[i]) : '.';
    out.append(bytes_per_row - (end - start), ' ');
    out += '|';
    return out;
}

std::optional<std::size_t> RowGeometry::byte_at_column(std::size_t column) const {
    // For 8 digits and 16 bytes this is 61, just after the opening bar.
    std::size_t characters = address_digits + 3 * bytes_per_row + 4 + extra_gap(bytes_per_row);
    if (column >= characters && column < characters + bytes_per_row)
        return column - characters;
    for (std::size_t i = 0; i < bytes_per_row; ++i) {
        std::size_t first = hex_column(address_digits, bytes_per_row, i);
        if (column == first || column == first + 1)
            return i;
        if (column < first)
            break;
    }
    return std::nullopt;
}

} // namespace ui::hex
