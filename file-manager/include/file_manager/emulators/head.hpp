#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace file_manager::emulators {

// The first `n` bytes of a regular file (fewer for a shorter one). The file is opened without blocking and
// anything but a regular file is refused, so a FIFO or a device never stalls the reader.
std::expected<std::vector<std::uint8_t>, std::error_code> read_head_len(const std::filesystem::path& path,
                                                                        std::size_t n);

} // namespace file_manager::emulators
