#pragma once

// The texts of a row's cells: sizes, modification times and permission bits, and shortening a text to
// a budget of characters (Unicode scalar values, never cutting inside one).

#include <file_manager/sources/provider.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_manager {

// What a cell shows when the source gave no value.
inline constexpr std::string_view missing_value = "\u2014";

// "1023 B", "1.5 KiB" … "1024.0 TiB"; with `exact` always the byte count.
std::string format_size(std::optional<std::uint64_t> size, bool exact);
// "2024-03-07 09:07" in the local time zone (TZ, through the system's conversion).
std::string format_modified(std::optional<Timestamp> time);
// "rwsr-xr-x": nine characters, the file-type bits left out.
std::string format_permissions(std::optional<std::uint32_t> mode);

// "abc…" keeping the start; the text itself when it fits.
std::string elide_tail(std::string_view text, std::size_t budget);
// "abcd…jkl" keeping both ends, the start one character longer when they cannot be equal.
std::string elide_middle(std::string_view text, std::size_t budget);

} // namespace file_manager
