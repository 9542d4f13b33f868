#pragma once

#include <disk/cbm/bam.hpp>
#include <disk/cbm/block_device.hpp>
#include <disk/cbm/directory_entry.hpp>
#include <disk/cbm/stream.hpp>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

namespace disk::cbm {

// The two link bytes of a chain block: the next block, or the used size of the last one (2 to 256).
struct ChainLink {
    std::variant<block::Location, std::uint16_t> value;

    static ChainLink next(block::Location location) { return {location}; }
    static ChainLink tail(std::uint16_t used_size) { return {used_size}; }
    void to_bytes(std::span<std::uint8_t> target) const;
};

struct ChainSector {
    std::vector<std::uint8_t> data; // link bytes included
    block::Location location;
};

// Walks a chain block by block; a block seen twice ends the walk with `ChainLoop`.
class ChainIterator {
  public:
    ChainIterator(SharedDevice device, block::Location start);
    std::optional<Result<ChainSector>> next();

  private:
    SharedDevice device_;
    std::unordered_set<block::Location> visited_;
    std::optional<block::Location> next_;
};

// The data bytes of a chain (bytes 2 onward of every block, up to the last block's used length).
class ChainReader final : public ByteSource {
  public:
    ChainReader(SharedDevice device, block::Location start);
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override;

  private:
    ChainIterator chain_;
    std::vector<std::uint8_t> pending_;
    std::size_t pending_at_ = 0;
    bool finished_ = false;
};

// Appends to the end of a file's chain, allocating blocks as data arrives.
class ChainWriter final : public ByteSink {
  public:
    static Result<ChainWriter> open(SharedDevice device, SharedBam bam, DirectoryEntry entry, block::Location start);
    ChainWriter(ChainWriter&&) = default;
    ChainWriter& operator=(ChainWriter&&) = default;
    ~ChainWriter() override;

    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override;
    Status flush() override;

  private:
    ChainWriter() = default;
    Status add_block();

    DirectoryEntry entry_;
    Block buffer_{};
    SharedDevice device_;
    SharedBam bam_;
    block::Location last_;
    bool needs_flush_ = false;
};

// Collects the locations of a whole chain in chain order; the first walk error is returned.
Result<std::vector<block::Location>> chain_locations(const SharedDevice& device, block::Location start);

// Frees every block of a chain and writes the BAM back; nothing is freed when the walk fails.
Status remove_chain(const SharedDevice& device, BAM& bam, block::Location start);

} // namespace disk::cbm
