#pragma once

#include <disk/cbm/petscii.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace disk::cbm {

// A directory name as the user sees it: trailing no-break spaces removed, letters upper case.
std::string display_petscii(const Petscii& name);
// A name usable as a host file name; falls back to the raw bytes in %XX form.
std::string host_name(std::string_view display, std::span<const std::uint8_t> raw_name);
// Printable ASCII as itself, every other byte as \xHH.
std::string escaped_bytes(std::span<const std::uint8_t> bytes);
// Letters upper-cased, then only 0x20 to 0x5F allowed; none otherwise.
std::optional<Petscii> portable_petscii(std::string_view text);

} // namespace disk::cbm
