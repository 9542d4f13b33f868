#pragma once

// New, empty 880 KiB ADF floppy images with an OFS or FFS volume.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace file_manager::amiga_create {

inline constexpr std::size_t adf_bytes = 901120;

struct AmigaTime {
    std::uint32_t days = 0;
    std::uint32_t minutes = 0;
    std::uint32_t ticks = 0;
    friend bool operator==(const AmigaTime&, const AmigaTime&) = default;
};

// Days since 1978, minutes since midnight and 1/50 s ticks within the minute, or the refusal text.
std::expected<AmigaTime, std::string> amiga_time(std::chrono::system_clock::time_point now);
std::expected<std::string, std::string> volume_name_bytes(std::string_view name);
// The boot block, root block and bitmap block, each 512 bytes, in that order.
std::vector<std::uint8_t> format_blocks(std::string_view name_bytes, bool ffs, AmigaTime time);

// Why no image was made: what the user asked for cannot be, or the file system refused it.
struct CreateError {
    enum class Kind { InvalidInput, Failed };
    Kind kind = Kind::InvalidInput;
    std::string text; // meant for the user
};

// Never replaces an existing file.
std::expected<void, CreateError> create_image(const std::filesystem::path& path, std::string_view disk_name, bool ffs);

} // namespace file_manager::amiga_create
