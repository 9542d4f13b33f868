/*
 * Follows, reads, extends and frees chains of linked sectors. The first two bytes of a sector
 * either name the next track and sector or, when the first is zero, mark the end and give the
 * index of the last used byte. ChainIterator walks the links, and ChainReader and chain_locations
 * build on it. ChainWriter keeps the last sector in a buffer and appends there, so its changes
 * reach the device only when a block fills up or flush runs.
 */
#include <core/try.hpp>

#include <algorithm>
#include <disk/cbm/chain.hpp>

namespace disk::cbm {

// In a tail the value counts used bytes including the two link bytes, and the index of the last
// one is stored. A count of 2 becomes 1, meaning no data, and 256 becomes 0xFF.
void ChainLink::to_bytes(std::span<std::uint8_t> target) const {
    if (const auto* location = std::get_if<block::Location>(&value)) {
        location->to_bytes(target);
    } else {
        target[0] = 0x00;
        target[1] = static_cast<std::uint8_t>(std::get<std::uint16_t>(value) - 1);
    }
}

ChainIterator::ChainIterator(SharedDevice device, block::Location start) : device_(std::move(device)), next_(start) {}

std::optional<Result<ChainSector>> ChainIterator::next() {
    if (!next_)
        return std::nullopt;
    auto location = *next_;
    // Clearing the next location up front means any error below ends the walk: the following call
    // returns nullopt.
    next_.reset();
    if (!visited_.insert(location).second)
        return fail(DiskError::ChainLoop);
    auto block = TAMLORE_TRY(device_->sector(location));
    auto bytes = block;
    if (bytes[0] != 0) {
        next_ = block::Location{bytes[0], bytes[1]};
        return ChainSector{{bytes.begin(), bytes.end()}, location};
    }
    if (bytes[1] == 0)
        return fail(DiskError::InvalidChainLink);
    // Only the used part is handed out. With 0x10 in the second byte the result has 17 bytes: two
    // link bytes and 15 bytes of data.
    return ChainSector{{bytes.begin(), bytes.begin() + bytes[1] + 1}, location};
}

ChainReader::ChainReader(SharedDevice device, block::Location start) : chain_(std::move(device), start) {}

// Fills the buffer across sector borders, so a short count means the chain has ended. After an
// error the reader is finished and later calls return 0.
Result<std::size_t> ChainReader::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty() || finished_)
        return 0;
    std::size_t copied = 0;
    while (copied < buffer.size()) {
        if (pending_at_ < pending_.size()) {
            auto count = std::min(buffer.size() - copied, pending_.size() - pending_at_);
            std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_), count,
                        buffer.begin() + static_cast<std::ptrdiff_t>(copied));
            pending_at_ += count;
            copied += count;
            continue;
        }
        auto item = chain_.next();
        if (!item) {
            finished_ = true;
            break;
        }
        if (!*item) {
            finished_ = true;
            return std::unexpected(item->error());
        }
        pending_ = std::move((*item)->data);
        // Skips the link bytes. A last sector without data has just these two, so the loop moves
        // straight on.
        pending_at_ = 2;
    }
    return copied;
}

// Walks to the end of an existing chain and loads its last block, so that writing continues after
// the data already there.
Result<ChainWriter> ChainWriter::open(SharedDevice device, SharedBam bam, DirectoryEntry entry, block::Location start) {
    std::unordered_set<block::Location> visited{start};
    auto location = start;
    auto block = TAMLORE_TRY(device->sector_owned(location.track, location.sector));
    while (block[0] != 0) {
        location = {block[0], block[1]};
        if (!visited.insert(location).second)
            return fail(DiskError::ChainLoop);
        block = TAMLORE_TRY(device->sector_owned(location.track, location.sector));
    }
    if (block[1] == 0)
        return fail(DiskError::InvalidChainLink);
    ChainWriter writer;
    writer.entry_ = std::move(entry);
    writer.buffer_ = block;
    writer.device_ = std::move(device);
    writer.bam_ = std::move(bam);
    writer.last_ = location;
    writer.needs_flush_ = true;
    return writer;
}

// A destructor cannot report failure, so a caller who needs the outcome must call flush
// beforehand.
ChainWriter::~ChainWriter() {
    if (device_ && needs_flush_)
        (void)flush();
}

// The new block is written as an empty tail before the old one is linked to it, so the link never
// leads to a block without a valid ending.
Status ChainWriter::add_block() {
    TAMLORE_TRY_VOID(device_->write_block(last_, buffer_));
    if (!bam_ || bam_->invalid())
        return fail(DiskError::InvalidBAM);
    auto next = TAMLORE_TRY(bam_->next_free_block(std::nullopt));
    buffer_.fill(0);
    ChainLink::tail(2).to_bytes(buffer_);
    TAMLORE_TRY_VOID(device_->write_block(next, buffer_));
    TAMLORE_TRY_VOID(bam_->allocate(next.track, next.sector));
    // The entry is read again before the count goes up, so that the write does not put back stale
    // fields.
    TAMLORE_TRY_VOID(device_->positioned_read(entry_));
    ++entry_.block_count;
    TAMLORE_TRY_VOID(device_->positioned_write(entry_));
    auto previous = device_->sector_mut(last_.track, last_.sector);
    if (!previous) {
        if (auto freed = bam_->free(next.track, next.sector); !freed)
            return freed;
        return std::unexpected(previous.error());
    }
    next.to_bytes(*previous);
    last_ = next;
    return {};
}

Result<std::size_t> ChainWriter::write(std::span<const std::uint8_t> bytes) {
    needs_flush_ = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::uint8_t used = buffer_[1];
        if (used == 0)
            return fail(DiskError::InvalidChainLink);
        // Starting from an empty tail, 300 bytes fill positions 2 to 255 with 254 bytes, then
        // add_block supplies a new block that takes the other 46 and ends with index 47.
        std::size_t at = used + 1u;
        if (used == 0xFF) {
            TAMLORE_TRY_VOID(add_block());
            at = 2;
        }
        auto count = std::min(bytes.size() - done, 256 - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), count,
                    buffer_.begin() + static_cast<std::ptrdiff_t>(at));
        done += count;
        buffer_[0] = 0x00;
        buffer_[1] = static_cast<std::uint8_t>(at + count - 1);
    }
    return bytes.size();
}

Status ChainWriter::flush() {
    if (!needs_flush_)
        return {};
    TAMLORE_TRY_VOID(device_->write_block(last_, buffer_));
    if (!bam_)
        return fail(DiskError::InvalidBAM);
    TAMLORE_TRY_VOID(bam_->flush());
    TAMLORE_TRY_VOID(device_->flush());
    // Cleared only after all three writes succeed, so a failed flush can be tried again.
    needs_flush_ = false;
    return {};
}

Result<std::vector<block::Location>> chain_locations(const SharedDevice& device, block::Location start) {
    std::vector<block::Location> locations;
    ChainIterator chain(device, start);
    while (auto item = chain.next())
        locations.push_back(TAMLORE_TRY(std::move(*item)).location);
    return locations;
}

Status remove_chain(const SharedDevice& device, BAM& bam, block::Location start) {
    // The whole chain is collected before anything is freed, so a loop or bad link leaves the map
    // unchanged.
    auto locations = TAMLORE_TRY(chain_locations(device, start));
    for (const auto& location : locations)
        TAMLORE_TRY_VOID(bam.free(location.track, location.sector));
    return bam.flush();
}

} // namespace disk::cbm
