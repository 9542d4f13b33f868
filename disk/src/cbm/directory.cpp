/*
 * Lists, finds, adds and renames directory entries, which are 32-byte slots in a chain of sectors.
 * DirectoryIterator walks that chain, then the GEOS border block if the header names one, and
 * skips empty slots. Lookup, listing and the name check all use this iterator, while the search
 * for a free slot walks the chain itself because it needs the empty ones. Each parsed entry
 * carries its position on disk, which is how a changed entry finds its way back to the same slot.
 */
#include <core/try.hpp>

#include <disk/cbm/directory.hpp>
#include <disk/cbm/disk.hpp>

namespace disk::cbm {
namespace {

// A slot is free when both the low four bits and the top bit of its type byte are zero: 0x00 and
// 0x40 are free, while 0x80 and 0x82 are in use.
bool is_empty_slot(std::span<const std::uint8_t> slot) {
    return (slot[0x02] & 0x0F) == 0 && (slot[0x02] & 0x80) == 0;
}

} // namespace

DirectoryIterator::DirectoryIterator(const Disk& disk) : device_(disk.blocks()) {
    auto format = disk.disk_format();
    if (!format) {
        // A constructor has no result to return, so the error is kept and handed out by the first
        // call to next, after which the iteration is over.
        held_error_ = format.error();
        done_ = true;
        return;
    }
    auto header = disk.header();
    if (!header) {
        held_error_ = header.error();
        done_ = true;
        return;
    }
    chain_.emplace(device_, format->first_directory_block());
    if (header->geos_header) {
        border_ = header->geos_header->border_block;
        border_pending_ = true;
    }
    // Starting past the last slot makes the first call to next fetch a block.
    slot_offset_ = 256;
}

// An error in the chain does not end the iteration: the following call finds the chain exhausted
// and goes on to the border block.
std::optional<Result<ChainSector>> DirectoryIterator::next_block() {
    if (chain_) {
        if (auto item = chain_->next())
            return item;
        chain_.reset();
    }
    if (border_pending_) {
        // Cleared before the read, so a border block that fails is reported once and not tried
        // again.
        border_pending_ = false;
        auto block = TAMLORE_TRY(device_->sector(*border_));
        return ChainSector{{block.begin(), block.end()}, *border_};
    }
    return std::nullopt;
}

std::optional<Result<DirectoryEntry>> DirectoryIterator::next() {
    if (held_error_) {
        auto error = std::move(*held_error_);
        held_error_.reset();
        return std::unexpected(std::move(error));
    }
    while (!done_) {
        // A full sector gives eight slots, at offsets 0 to 224. A shorter last sector gives only
        // the slots that fit completely.
        while (slot_offset_ + 32 <= block_.size()) {
            auto offset = slot_offset_;
            slot_offset_ += 32;
            auto slot = std::span<const std::uint8_t>(block_).subspan(offset, 32);
            if (is_empty_slot(slot))
                continue;
            auto entry = DirectoryEntry::parse(
                slot, block::Position{location_.track, location_.sector, static_cast<std::uint8_t>(offset), 32});
            entry.in_border = in_border_;
            return entry;
        }
        auto item = next_block();
        if (!item) {
            done_ = true;
            break;
        }
        // The block is taken from the walk's answer where it lies: no second answer is made only to be emptied.
        if (!*item)
            return std::unexpected(std::move(*item).error());
        block_ = std::move((*item)->data);
        location_ = (*item)->location;
        slot_offset_ = 0;
        in_border_ = border_ && location_ == *border_;
    }
    return std::nullopt;
}

DirectoryIterator Disk::iter() const {
    return DirectoryIterator(*this);
}

Result<std::vector<DirectoryEntry>> Disk::directory() const {
    std::vector<DirectoryEntry> entries;
    auto it = iter();
    while (auto item = it.next())
        entries.push_back(TAMLORE_TRY(std::move(*item)));
    return entries;
}

// Compares names byte for byte and returns the first match, which may lie in the border block.
Result<DirectoryEntry> Disk::find_directory_entry(Name name) const {
    auto it = iter();
    while (auto item = it.next()) {
        auto entry = TAMLORE_TRY(std::move(*item));
        if (std::ranges::equal(entry.name, name))
            return entry;
    }
    return fail(DiskError::NotFound);
}

Status Disk::check_filename_availability(Name name) const {
    auto found = find_directory_entry(name);
    if (found)
        return fail(DiskError::FileExists);
    // Only NotFound proves that the name is free. Other errors are passed on, so an unreadable
    // directory is not taken for an available name.
    if (found.error().disk == DiskError::NotFound)
        return {};
    return std::unexpected(found.error());
}

Status Disk::write_directory_entry(const DirectoryEntry& entry) {
    return blocks_->positioned_write(entry);
}

// Reuses the first empty slot in the chain, or adds a sector when there is none. The returned
// entry is not written here; the caller fills it in and stores it.
Result<DirectoryEntry> Disk::next_free_directory_entry() {
    auto format = TAMLORE_TRY(disk_format());
    ChainIterator chain(blocks_, format.first_directory_block());
    block::Location last = format.first_directory_block();
    while (auto item = chain.next()) {
        if (!*item)
            return std::unexpected(std::move(*item).error());
        const auto& data = (*item)->data;
        last = (*item)->location;
        for (std::size_t offset = 0; offset + 32 <= data.size(); offset += 32) {
            auto slot = std::span<const std::uint8_t>(data).subspan(offset, 32);
            if (is_empty_slot(slot))
                return DirectoryEntry::parse(
                    slot, block::Position{last.track, last.sector, static_cast<std::uint8_t>(offset), 32});
        }
    }
    auto bam = TAMLORE_TRY(this->bam());
    auto added = TAMLORE_TRY(bam->next_free_block(last));
    Block fresh{};
    // With the first byte zero this marks a last sector in full use. Readers cut the data after
    // this index, so a smaller value would hide slots.
    fresh[1] = 0xFF;
    TAMLORE_TRY_VOID(blocks_->write_block(added, fresh));
    auto entry =
        DirectoryEntry::parse(std::span(fresh).subspan(0, 32), block::Position{added.track, added.sector, 0, 32});
    TAMLORE_TRY_VOID(bam->allocate(added.track, added.sector));
    auto previous = TAMLORE_TRY(blocks_->sector_mut(last.track, last.sector));
    // Linking comes last, once the new sector has been written and allocated, so an earlier
    // failure leaves the old chain intact.
    added.to_bytes(previous);
    return entry;
}

// The old name is looked up first, so a missing file gives NotFound even if the new name is
// invalid. The position inside the entry makes the write land in the same slot.
Status Disk::rename(Name old_name, Name new_name) {
    auto entry = TAMLORE_TRY(find_directory_entry(old_name));
    TAMLORE_TRY_VOID(check_filename_validity(new_name));
    TAMLORE_TRY_VOID(check_filename_availability(new_name));
    entry.name.assign(new_name.begin(), new_name.end());
    return write_directory_entry(entry);
}

} // namespace disk::cbm
