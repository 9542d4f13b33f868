#include "fresh_files.hpp"

#include <core/try.hpp>
#include <disk/cbm/chain.hpp>

#include <algorithm>

namespace disk::cbm {
namespace {

constexpr unsigned slots_per_block = 8;

} // namespace

Result<FreshFiles> FreshFiles::on(Disk& disk) {
    auto format = TAMLORE_TRY(disk.disk_format());
    auto bam = TAMLORE_TRY(disk.bam());
    return FreshFiles(disk.blocks(), std::move(bam), format.first_directory_block());
}

// The first empty slot, as the directory walk finds it: the next one in the last block, else slot 0 of a
// block added after it on the directory track.
Result<block::Position> FreshFiles::next_slot() {
    if (used_slots_ == slots_per_block) {
        auto added = TAMLORE_TRY(bam_->next_free_block(directory_));
        Block fresh{};
        fresh[1] = 0xFF;
        TAMLORE_TRY_VOID(device_->write_block(added, fresh));
        TAMLORE_TRY_VOID(bam_->allocate(added.track, added.sector));
        auto previous = TAMLORE_TRY(device_->sector_mut(directory_.track, directory_.sector));
        added.to_bytes(previous);
        directory_ = added;
        used_slots_ = 0;
    }
    const auto offset = static_cast<std::uint8_t>(used_slots_ * 32);
    ++used_slots_;
    return block::Position{directory_.track, directory_.sector, offset, 32};
}

Status FreshFiles::begin(Name name, DirectoryFileType file_type) {
    TAMLORE_TRY_VOID(check_filename_validity(name));
    auto slot = TAMLORE_TRY(next_slot());
    auto first = TAMLORE_TRY(bam_->next_free_block(std::nullopt));
    TAMLORE_TRY_VOID(bam_->allocate(first.track, first.sector));
    entry_.reset();
    entry_.file_type = file_type;
    entry_.closed = true;
    entry_.first_block = first;
    entry_.name.assign(name.begin(), name.end());
    entry_.block_count = 1;
    entry_.slot = slot;
    last_ = first;
    buffer_.fill(0);
    ChainLink::tail(2).to_bytes(buffer_);
    return {};
}

// The block being filled is full: the next block is the first free one the map gives, and the full block
// is written with its link to it.
Status FreshFiles::add_block() {
    auto next = TAMLORE_TRY(bam_->next_free_block(std::nullopt));
    TAMLORE_TRY_VOID(bam_->allocate(next.track, next.sector));
    next.to_bytes(buffer_);
    TAMLORE_TRY_VOID(device_->write_block(last_, buffer_));
    ++entry_.block_count;
    last_ = next;
    buffer_.fill(0);
    ChainLink::tail(2).to_bytes(buffer_);
    return {};
}

Status FreshFiles::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::size_t at = buffer_[1] + 1u;
        if (buffer_[1] == 0xFF) {
            TAMLORE_TRY_VOID(add_block());
            at = 2;
        }
        auto count = std::min(bytes.size(), 256 - at);
        std::copy_n(bytes.begin(), count, buffer_.begin() + static_cast<std::ptrdiff_t>(at));
        buffer_[1] = static_cast<std::uint8_t>(at + count - 1);
        bytes = bytes.subspan(count);
    }
    return {};
}

Status FreshFiles::finish() {
    TAMLORE_TRY_VOID(device_->write_block(last_, buffer_));
    return device_->positioned_write(entry_);
}

Status FreshFiles::close() {
    return bam_->flush();
}

} // namespace disk::cbm
