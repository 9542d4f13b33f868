/*
 * Walks the block structures of an Amiga volume to open it, list a folder and read a file's bytes.
 * Header, link and extension blocks go through read_header, which checks range, type and checksum
 * before their fields are used. open_volume comes first: its root number starts the folder walk,
 * and its flags tell FileReader::open which data layout to expect. The header number in a RawEntry
 * then opens a subfolder or a file. Both readers keep a pointer to the Device, so it must outlive
 * them.
 */
#include "ffs_reader.hpp"
#include <core/try.hpp>

#include <algorithm>
#include <array>

namespace file_manager::amiga_disk::ffs {
namespace {

using Block = std::array<std::uint8_t, 512>;

constexpr std::uint32_t t_header = 2;
constexpr std::uint32_t t_data = 8;
constexpr std::uint32_t t_list = 16;
// A header has 72 longs at bytes 24 to 311: hash slots in a folder, data block numbers in a file
// or an extension.
constexpr std::size_t table_longs = 72;

// Longs on the disk are big-endian: bytes 00 00 03 70 give 880. `at` must be at most 508 to stay
// inside the block.
std::uint32_t u32(const Block& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::int32_t s32(const Block& b, std::size_t at) {
    return static_cast<std::int32_t>(u32(b, at));
}

Read<Block> read_block(const Device& device, std::uint32_t n) {
    Block block{};
    if (!device.read_block(n, block)) {
        return std::unexpected(ReaderError::BlockRead);
    }
    return block;
}

// The 128 longs of the block, its stored checksum among them, must add up to zero modulo 2^32, so
// the unsigned wrap is intended.
bool checksum_ok(const Block& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        sum += u32(b, i * 4);
    }
    return sum == 0;
}

// A header block (root, folder, file, link or extension) checked for its type and checksum.
Read<Block> read_header(const Device& device, std::uint32_t n, std::uint32_t type = t_header) {
    // Block numbers come from the disk itself, so one that is too large is refused before the
    // device is asked for it.
    if (n >= device.block_count) {
        return std::unexpected(ReaderError::BlockOutOfRange);
    }
    auto block = read_block(device, n);
    if (!block) {
        return block;
    }
    if (u32(*block, 0) != type) {
        return std::unexpected(ReaderError::InvalidBlockType);
    }
    if (!checksum_ok(*block)) {
        return std::unexpected(ReaderError::ChecksumMismatch);
    }
    return block;
}

// The stored length, at most 30, and never past a NUL: AmigaDOS reads the name as a C string there, and a name
// carrying NULs could neither be shown nor written to a host folder.
std::string name_of(const Block& b) {
    // The length byte is at 432 and the text starts at 433, so the cap of 30 ends the name before
    // the link field at 464.
    const std::size_t length = std::min<std::size_t>(b[432], 30);
    const std::string_view stored(reinterpret_cast<const char*>(b.data() + 433), length);
    return std::string(stored.substr(0, stored.find('\0')));
}

} // namespace

std::string_view text(ReaderError error) {
    switch (error) {
    case ReaderError::BlockRead:
        return "block read error";
    case ReaderError::InvalidDosType:
        return "invalid DOS type signature";
    case ReaderError::InvalidBlockType:
        return "invalid block type";
    case ReaderError::InvalidSecondaryType:
        return "invalid secondary type";
    case ReaderError::ChecksumMismatch:
        return "checksum mismatch";
    case ReaderError::BlockOutOfRange:
        return "block out of range";
    case ReaderError::InvalidState:
        return "invalid filesystem state";
    case ReaderError::NotAFile:
        return "not a file";
    case ReaderError::NotADirectory:
        return "not a directory";
    case ReaderError::InvalidDataSequence:
        return "invalid data block sequence";
    }
    // Reached only by a value outside the enumerators, all of which have a case above.
    return "invalid filesystem state";
}

Read<VolumeInfo> open_volume(const Device& device) {
    auto boot = TAMLORE_TRY(read_block(device, 0));
    if (boot[0] != 'D' || boot[1] != 'O' || boot[2] != 'S' || boot[3] > 7) {
        return std::unexpected(ReaderError::InvalidDosType);
    }
    // If the boot block holds no usable root number, the middle of the device is tried: block 880
    // on a floppy of 1760 blocks. A number that is in range but leads to some other block is an
    // error, with no second try.
    std::uint32_t root = u32(boot, 8);
    if (root == 0 || root >= device.block_count) {
        root = static_cast<std::uint32_t>(device.block_count / 2);
    }
    auto root_block = TAMLORE_TRY(read_header(device, root));
    if (s32(root_block, 508) != st_root) {
        return std::unexpected(ReaderError::InvalidSecondaryType);
    }
    return VolumeInfo{boot[3], name_of(root_block), root};
}

Read<FolderReader> FolderReader::open(const Device& device, std::uint32_t folder_block) {
    auto block = TAMLORE_TRY(read_header(device, folder_block));
    const std::int32_t secondary = s32(block, 508);
    if (secondary != st_root && secondary != st_dir) {
        return std::unexpected(ReaderError::NotADirectory);
    }
    // Empty slots are dropped here, so next() can take a chain_ of 0 to mean that the current
    // chain is finished.
    std::vector<std::uint32_t> slots;
    for (std::size_t i = 0; i < table_longs; ++i) {
        if (const std::uint32_t slot = u32(block, 24 + i * 4); slot != 0) {
            slots.push_back(slot);
        }
    }
    return FolderReader(device, std::move(slots));
}

// Follows the current hash chain and takes the next slot when it runs out; an empty optional marks
// the end of the folder. chain_ moves on only after the entry has passed its checks, so a call
// after an error meets the same block again.
Read<std::optional<RawEntry>> FolderReader::next() {
    if (chain_ == 0) {
        if (slot_ == slots_.size()) {
            return std::optional<RawEntry>();
        }
        chain_ = slots_[slot_++];
    }
    auto block = TAMLORE_TRY(read_header(*device_, chain_));
    RawEntry entry{
        .header = chain_,
        .name = name_of(block),
        .secondary_type = s32(block, 508),
        .size = u32(block, 324),
        .days = s32(block, 420),
        .minutes = s32(block, 424),
        .ticks = s32(block, 428),
    };
    switch (entry.secondary_type) {
    case st_dir:
    case st_file:
    case st_soft_link:
    case st_dir_link:
        break;
    case st_file_link: {
        // A hard link reports the size of the file it names.
        auto real = TAMLORE_TRY(read_header(*device_, u32(block, 464)));
        // Only one step is followed: a link to another link is refused.
        if (s32(real, 508) != st_file) {
            return std::unexpected(ReaderError::NotAFile);
        }
        entry.size = u32(real, 324);
        break;
    }
    default:
        return std::unexpected(ReaderError::InvalidSecondaryType);
    }
    chain_ = u32(block, 496);
    return std::optional(std::move(entry));
}

Read<FileReader> FileReader::open(const Device& device, const VolumeInfo& volume, std::uint32_t header_block) {
    auto header = TAMLORE_TRY(read_header(device, header_block));
    std::uint32_t file_block = header_block;
    if (s32(header, 508) == st_file_link) {
        // From here on the real file's header counts, because read() compares the header number in
        // each OFS data block with it.
        file_block = u32(header, 464);
        header = TAMLORE_TRY(read_header(device, file_block));
    }
    if (s32(header, 508) != st_file) {
        return std::unexpected(ReaderError::NotAFile);
    }
    const bool ffs = (volume.flags & 1) != 0;
    const std::uint32_t size = u32(header, 324);
    const std::uint64_t per_block = ffs ? 512 : 488;
    // Rounded up: 1000 bytes need 3 OFS blocks or 2 FFS blocks, and an empty file needs none. The
    // 64-bit sum cannot wrap for sizes near 2^32.
    const std::uint64_t needed = (std::uint64_t{size} + per_block - 1) / per_block;
    // A size the device could not hold is refused before it decides how much memory to reserve.
    if (needed > device.block_count) {
        return std::unexpected(ReaderError::InvalidState);
    }
    std::vector<std::uint32_t> blocks;
    blocks.reserve(static_cast<std::size_t>(needed));
    std::unordered_set<std::uint32_t> extensions;
    Block table = header;
    while (true) {
        const std::uint32_t count = u32(table, 8);
        if (count > table_longs) {
            return std::unexpected(ReaderError::InvalidState);
        }
        for (std::uint32_t i = 0; i < count && blocks.size() < needed; ++i) {
            // The table is filled from its end: the first number is at byte 308, the 72nd at byte
            // 24.
            blocks.push_back(u32(table, 24 + (table_longs - 1 - i) * 4));
        }
        const std::uint32_t extension = u32(table, 504);
        if (blocks.size() >= needed || extension == 0) {
            break;
        }
        // Each extension block is visited once; a chain that comes back on itself ends here.
        if (!extensions.insert(extension).second || extensions.size() > device.block_count) {
            return std::unexpected(ReaderError::InvalidState);
        }
        // With full tables, a file of 100 blocks takes 72 numbers from its header and 28 from one
        // extension.
        auto next = TAMLORE_TRY(read_header(device, extension, t_list));
        table = next;
    }
    if (blocks.size() < needed) {
        return std::unexpected(ReaderError::InvalidState);
    }
    return FileReader(device, ffs, file_block, size, std::move(blocks));
}

// Copies from block_ and loads the next block when that is used up, so a buffer may end in the
// middle of a block and the next call goes on from there. An error hides the count of bytes
// already copied in the same call.
Read<std::size_t> FileReader::read(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size() && (block_at_ < block_end_ || remaining_ > 0)) {
        if (block_at_ == block_end_) {
            if (next_block_ == blocks_.size()) {
                return std::unexpected(ReaderError::InvalidState);
            }
            const std::uint32_t n = blocks_[next_block_++];
            if (n >= device_->block_count) {
                return std::unexpected(ReaderError::BlockOutOfRange);
            }
            auto block = TAMLORE_TRY(read_block(*device_, n));
            block_ = block;
            if (ffs_) {
                block_at_ = 0;
                block_end_ = std::min<std::size_t>(512, remaining_);
            } else {
                // next_block_ has already moved on, so it equals the sequence number, counted from
                // 1, that the block must carry. Only the last block may be short: 1000 bytes must
                // come as 488, 488 and 24. A size of 0 fails too, since remaining_ is above 0
                // here.
                const std::uint32_t data_size = u32(block_, 12);
                if (u32(block_, 0) != t_data || u32(block_, 4) != header_ || u32(block_, 8) != next_block_ ||
                    data_size > 488 || data_size > remaining_ || (data_size < 488 && data_size != remaining_) ||
                    !checksum_ok(block_)) {
                    return std::unexpected(ReaderError::InvalidDataSequence);
                }
                block_at_ = 24;
                block_end_ = 24 + data_size;
            }
            // remaining_ counts the bytes not yet loaded, not those still to be delivered, which
            // is why the loop also tests block_at_.
            remaining_ -= static_cast<std::uint32_t>(block_end_ - block_at_);
        }
        const std::size_t take = std::min(buffer.size() - filled, block_end_ - block_at_);
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(block_at_), take,
                    buffer.begin() + static_cast<std::ptrdiff_t>(filled));
        block_at_ += take;
        filled += take;
    }
    return filled;
}

} // namespace file_manager::amiga_disk::ffs
