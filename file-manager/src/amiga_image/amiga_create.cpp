/*
 * Creates an empty Amiga floppy image. The name, path and clock are checked first, then the three
 * blocks that are not all zero are built in memory, written into a staging file and published
 * under the final name. A refused input therefore leaves no file behind. Numbers on the disk are
 * big-endian, and the root and bitmap blocks each carry a checksum that has to be computed after
 * their other contents are in place.
 */
#include <file_manager/amiga_image/amiga_create.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>
#include <disk/cbm/staging_file.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <unistd.h>

namespace file_manager::amiga_create {
namespace {

// Eight years with two leap days (1972 and 1976) are 2922 days, times 86400 gives 252460800: the
// distance from the Unix epoch to the start of 1978.
constexpr std::int64_t seconds_to_1978 = 252460800;
constexpr std::size_t block_bytes = 512;
// Block 880 starts at byte 450560; the bitmap block follows directly as block 881.
constexpr std::size_t root_offset = 880 * block_bytes;

// Stores the most significant byte first: 881 is 0x371 and becomes 00 00 03 71. The caller must
// leave four bytes of room at the offset.
void adf_put_long(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// The bytes are widened to unsigned 32 bits before shifting; a plain byte would promote to signed
// int, and a high top byte would shift into its sign bit.
std::uint32_t adf_get_long(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// Returns the value that brings the sum of the block's longs to zero modulo 2^32: a sum of 5 gives
// 0xFFFFFFFB. The checksum's own slot must either still be zero or lie before first_long.
std::uint32_t adf_negated_sum(const std::vector<std::uint8_t>& bytes, std::size_t block, std::size_t first_long) {
    std::uint32_t sum = 0;
    for (std::size_t i = first_long; i < 128; ++i) {
        sum += adf_get_long(bytes, block + i * 4);
    }
    return 0u - sum;
}

// Fills twelve bytes: days, minutes and ticks, one long each.
void adf_put_time(std::vector<std::uint8_t>& bytes, std::size_t at, AmigaTime time) {
    adf_put_long(bytes, at, time.days);
    adf_put_long(bytes, at + 4, time.minutes);
    adf_put_long(bytes, at + 8, time.ticks);
}

} // namespace

// Splits the time into days since 1978, minutes since midnight and fiftieths of a second within
// the minute. For 2 January 1978, 01:02:03.5, that is 1 day, 62 minutes and 3 * 50 + 25 = 175
// ticks.
std::expected<AmigaTime, std::string> amiga_time(std::chrono::system_clock::time_point now) {
    const auto since_epoch = now.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count();
    // The bound is one day past the start of 1978, so 1 January itself is refused and an accepted
    // time has a day count of at least 1.
    if (since_epoch.count() < 0 || seconds.count() < 252547200) {
        return std::unexpected(std::string("The current date must be after 1 January 1978."));
    }
    const std::int64_t rest = seconds.count() - seconds_to_1978;
    // Without this the cast to 32 bits below would silently wrap the day count.
    if (rest / 86400 >= (std::int64_t{1} << 32)) {
        return std::unexpected(std::string("The current date exceeds the Amiga date range."));
    }
    return AmigaTime{static_cast<std::uint32_t>(rest / 86400), static_cast<std::uint32_t>((rest % 86400) / 60),
                     static_cast<std::uint32_t>((rest % 60) * 50 + nanos / 20000000)};
}

// Converts a UTF-8 name to Latin-1, one byte per character. Trimming serves only the test for
// emptiness; spaces around an accepted name are kept.
std::expected<std::string, std::string> volume_name_bytes(std::string_view name) {
    if (core::utf8::trim(name).empty()) {
        return std::unexpected(std::string("The disk name must not be empty."));
    }
    if (!core::utf8::is_valid(name)) {
        return std::unexpected(std::string("The disk name must use Latin-1 characters."));
    }
    std::string bytes;
    for (const char32_t c : core::utf8::decode(name)) {
        // The colon and slash separate volume and folder names in Amiga paths. The range 0x7F to
        // 0x9F needs its own test because it would fit into a byte.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == ':' || c == '/') {
            return std::unexpected(std::string("The disk name cannot contain /, : or control characters."));
        }
        if (c > 0xFF) {
            return std::unexpected(std::string("The disk name must use Latin-1 characters."));
        }
        // Tested before appending, so 30 characters pass and the 31st is refused. An umlaut counts
        // once, although it takes two bytes in UTF-8.
        if (bytes.size() == 30) {
            return std::unexpected(std::string("The disk name must be at most 30 Latin-1 characters."));
        }
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

// Returns boot, root and bitmap block back to back, although the last two belong at blocks 880 and
// 881. The name must already have passed volume_name_bytes: its 30 bytes end before the time stamp
// at offset 472, which a name of more than 39 bytes would run into.
std::vector<std::uint8_t> format_blocks(std::string_view name_bytes, bool ffs, AmigaTime time) {
    std::vector<std::uint8_t> blocks(3 * block_bytes, 0);
    blocks[0] = 'D';
    blocks[1] = 'O';
    blocks[2] = 'S';
    blocks[3] = ffs ? 1 : 0;
    const std::size_t root = block_bytes;
    adf_put_long(blocks, root + 0, 2);
    adf_put_long(blocks, root + 12, 72);
    adf_put_long(blocks, root + 312, 0xFFFFFFFFu);
    // Points at the bitmap block, which create_image writes right behind the root block.
    adf_put_long(blocks, root + 316, 881);
    adf_put_time(blocks, root + 420, time);
    blocks[root + 432] = static_cast<std::uint8_t>(name_bytes.size());
    for (std::size_t i = 0; i < name_bytes.size(); ++i) {
        blocks[root + 433 + i] = static_cast<std::uint8_t>(name_bytes[i]);
    }
    adf_put_time(blocks, root + 472, time);
    adf_put_time(blocks, root + 484, time);
    adf_put_long(blocks, root + 508, 1);
    // Has to be the last write to the root block. The sum covers the checksum's own slot, which is
    // still zero here, and any later change would invalidate it.
    adf_put_long(blocks, root + 20, adf_negated_sum(blocks, root, 0));

    const std::size_t bitmap = 2 * block_bytes;
    // One bit per block from block 2 on, set when the block is free. Blocks 0 and 1 have no bit,
    // and 880 and 881 stay clear because they are in use. Long 0 is the checksum, so block 33 (i =
    // 31) is bit 31 of long 1 and block 34 is bit 0 of long 2.
    for (std::uint32_t i = 0; i < 1758; ++i) {
        const std::uint32_t block = i + 2;
        if (block == 880 || block == 881) {
            continue;
        }
        const std::size_t at = bitmap + (1 + i / 32) * 4;
        adf_put_long(blocks, at, adf_get_long(blocks, at) | (1u << (i % 32)));
    }
    // The checksum sits in long 0 itself, so the sum starts at long 1.
    adf_put_long(blocks, bitmap, adf_negated_sum(blocks, bitmap, 1));
    return blocks;
}

std::expected<void, CreateError> create_image(const std::filesystem::path& path, std::string_view disk_name, bool ffs) {
    const auto refused = [](std::string why) {
        return std::unexpected(CreateError{CreateError::Kind::InvalidInput, std::move(why)});
    };
    auto name = volume_name_bytes(disk_name);
    if (!name) {
        return refused(std::move(name).error());
    }
    if (!path.has_filename()) {
        return refused("The disk image needs a filename.");
    }
    auto time = amiga_time(std::chrono::system_clock::now());
    if (!time) {
        return refused(std::move(time).error());
    }
    const auto blocks = format_blocks(*name, ffs, *time);
    const auto failed = [&](std::string_view why) {
        return std::unexpected(
            CreateError{CreateError::Kind::Failed, fmt::format("Could not create {}: {}", core::path_text(path), why)});
    };
    std::filesystem::path folder = path.parent_path();
    // A bare filename such as disk.adf has an empty parent path and means the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    // The staging file lies in the target's own folder, so both are on the same file system when
    // it is published.
    auto staging = disk::cbm::staging_file(folder, ".tamlore-adf-", "");
    if (!staging) {
        return failed(staging.error().text);
    }
    const auto write_at = [&](std::size_t offset, const std::uint8_t* data, std::size_t size) {
        return ::pwrite(staging->fd(), data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    };
    // Extending the file fills it with zeros, which is why only the three built blocks are
    // written: the first at the start, the other two together at block 880.
    if (::ftruncate(staging->fd(), static_cast<off_t>(adf_bytes)) != 0 || !write_at(0, blocks.data(), block_bytes) ||
        !write_at(root_offset, blocks.data() + block_bytes, 2 * block_bytes)) {
        return failed(std::generic_category().message(errno));
    }
    if (auto published = staging->publish(path, disk::cbm::Replace::No); !published) {
        return failed(published.error().text);
    }
    return {};
}

} // namespace file_manager::amiga_create
