/*
 * Gives access by record number to a file of fixed-length records. open walks the chain of side
 * sectors, collects from them the ordered list of data blocks, and checks that the structure is
 * consistent. record then turns an index into a block and an offset without following the data
 * chain. Streaming is refused, and remove has to free the data blocks and the side sectors
 * separately.
 */
#include <core/try.hpp>

#include <disk/cbm/file.hpp>
#include <fmt/format.h>

namespace disk::cbm {

Result<RelativeFile> RelativeFile::open(SharedDevice device, SharedBam bam, DirectoryEntry entry) {
    const auto* rel = std::get_if<extra::Relative>(&entry.extra);
    if (!rel)
        return fail(DiskError::InvalidRelativeFile);
    RelativeFile file;
    std::vector<std::vector<block::Location>> listed_side_sectors;
    ChainIterator chain(device, rel->side_sector);
    while (auto item = chain.next()) {
        // Read where the walk's answer holds it, not copied into a second answer first.
        if (!*item)
            return std::unexpected(std::move(*item).error());
        const ChainSector& block = **item;
        const auto& data = block.data;
        file.side_sectors_.push_back(block.location);
        // The limit also ends the walk when the chain loops back on itself.
        if (file.side_sectors_.size() > 6)
            return fail(DiskError::InvalidRelativeFile);
        if (data.size() < 16)
            return fail(DiskError::InvalidRelativeFile);
        std::vector<block::Location> pointers;
        // Six pairs of track and sector; track 0 marks an unused slot.
        for (std::size_t i = 4; i < 16; i += 2)
            if (data[i] != 0)
                pointers.push_back({data[i], data[i + 1]});
        listed_side_sectors.push_back(std::move(pointers));
        std::size_t used = 256;
        // A zero track marks the last side sector, where the second byte is the index of the last
        // byte in use. With 19 there, used is 20 and the pointers are at 16 and 18; an odd value
        // would cut a pair in half.
        if (data[0] == 0) {
            if (data[1] == 0)
                return fail(DiskError::InvalidChainLink);
            used = data[1] + 1u;
        }
        if (used < 16 || used % 2 != 0)
            return fail(DiskError::InvalidRelativeFile);
        for (std::size_t i = 16; i + 1 < used; i += 2)
            file.data_blocks_.push_back({data[i], data[i + 1]});
    }
    // Every side sector must list all of them in chain order, which can be checked only after the
    // walk has found them all.
    for (const auto& pointers : listed_side_sectors)
        if (pointers != file.side_sectors_)
            return fail(DiskError::InvalidRelativeFile);
    std::uint64_t length = 0;
    if (!file.data_blocks_.empty()) {
        auto last = TAMLORE_TRY(device->sector(file.data_blocks_.back()));
        if (last[0] != 0)
            return fail(DiskError::InvalidRelativeFile);
        if (last[1] == 0)
            return fail(DiskError::InvalidChainLink);
        // Full blocks hold 254 bytes, and the last holds last[1] - 1. Two blocks with last[1] of
        // 101 give 508 + 101 - 255 = 354, which is 254 + 100.
        length = 254 * file.data_blocks_.size() + last[1] - 255;
    }
    file.record_length_ = rel->record_length;
    // The zero test must come first, as it guards the division.
    if (file.record_length_ == 0 || length % file.record_length_ != 0)
        return fail(DiskError::InvalidRelativeFile);
    file.record_count_ = length / file.record_length_;
    // rel points into entry, so entry may be moved only after the last use of rel.
    file.entry_ = std::move(entry);
    file.device_ = std::move(device);
    file.bam_ = std::move(bam);
    return file;
}

Result<std::vector<std::uint8_t>> RelativeFile::record(std::uint64_t index) const {
    if (index >= record_count_)
        return fail(DiskError::InvalidRecordIndex);
    std::uint64_t offset = index * record_length_;
    // Data starts at byte 2, after the chain link. With records of 100 bytes, index 5 is at offset
    // 500: block 1, position 248. It takes 8 bytes there and the other 92 from block 2.
    std::size_t b = offset / 254;
    unsigned p = offset % 254 + 2;
    auto read_at = [&](std::size_t block_index, unsigned at, unsigned size) -> Result<std::span<const std::uint8_t>> {
        if (block_index >= data_blocks_.size())
            return fail(DiskError::InvalidRelativeFile);
        auto location = data_blocks_[block_index];
        return device_->read_position(
            {location.track, location.sector, static_cast<std::uint8_t>(at), static_cast<std::uint16_t>(size)});
    };
    std::vector<std::uint8_t> out;
    if (p + record_length_ <= 256) {
        auto bytes = TAMLORE_TRY(read_at(b, p, record_length_));
        out.assign(bytes.begin(), bytes.end());
    } else {
        auto head = TAMLORE_TRY(read_at(b, p, 256 - p));
        auto tail = TAMLORE_TRY(read_at(b + 1, 2, p + record_length_ - 256));
        out.assign(head.begin(), head.end());
        out.insert(out.end(), tail.begin(), tail.end());
    }
    if (out.size() != record_length_)
        return fail(DiskError::InvalidRelativeFile);
    return out;
}

// Records are reached through record instead; mutation_error reports this code as NotStreamable.
Result<std::unique_ptr<ByteSource>> RelativeFile::reader() const {
    return fail(DiskError::NonLinearFile);
}

Result<std::unique_ptr<ByteSink>> RelativeFile::writer() const {
    return fail(DiskError::NonLinearFile);
}

Result<std::vector<block::Location>> RelativeFile::occupied_sectors() const {
    auto all = data_blocks_;
    all.insert(all.end(), side_sectors_.begin(), side_sectors_.end());
    return sorted_unique(std::move(all));
}

// The chain from first_block does not include the side sectors, so they are freed one by one. The
// directory entry is marked deleted last, once the freeing has succeeded. The block map is not
// flushed here; mutate_in_memory does that.
Status RelativeFile::remove() {
    if (!bam_)
        return fail(DiskError::InvalidBAM);
    TAMLORE_TRY_VOID(remove_chain(device_, *bam_, entry_.first_block));
    for (const auto& location : side_sectors_)
        TAMLORE_TRY_VOID(bam_->free(location.track, location.sector));
    entry_.closed = false;
    entry_.file_type = DirectoryFileType::of(DirectoryFileType::Deleted);
    return device_->positioned_write(entry_);
}

Status RelativeFile::details(std::string& out, bool verbose) const {
    if (!verbose)
        return {};
    if (entry_.slot)
        out += fmt::format("Directory position: {}\n", entry_.slot->to_string());
    out += fmt::format("Data sectors: {}\n", block::Location::format_locations(data_blocks_));
    out += fmt::format("Side sectors: {}\n", block::Location::format_locations(side_sectors_));
    return {};
}

} // namespace disk::cbm
