#pragma once

// Files written one after another onto a disk that was formatted a moment ago, as a distribution image is
// built. The directory's last block and its next free slot are kept here, so no file walks the directory
// again, and each sector's bytes are put in place once. Blocks, slots, links and the map come out exactly
// as the disk's own create_file, chain writer and flush lay them out for the same files in the same order.

#include <disk/cbm/block.hpp>
#include <disk/cbm/directory_entry.hpp>
#include <disk/cbm/disk.hpp>

#include <array>
#include <cstdint>
#include <span>

namespace disk::cbm {

class FreshFiles {
  public:
    // `disk` must be freshly formatted: an empty directory of one block and no files.
    static Result<FreshFiles> on(Disk& disk);

    // Starts a file: takes its directory slot and its first block. Failures are the disk's own errors
    // (a name too long, a full directory or disk).
    Status begin(Name name, DirectoryFileType file_type);
    // Appends bytes to the file begun last; a full disk is the error.
    Status write(std::span<const std::uint8_t> bytes);
    // Puts the file's last block and its directory entry in place.
    Status finish();
    // Writes the block availability map after the last file.
    Status close();

  private:
    FreshFiles(SharedDevice device, SharedBam bam, block::Location directory)
        : device_(std::move(device)), bam_(std::move(bam)), directory_(directory) {}
    Result<block::Position> next_slot();
    Status add_block();

    SharedDevice device_;
    SharedBam bam_;
    block::Location directory_; // the directory's last block
    unsigned used_slots_ = 0;   // slots taken in that block
    DirectoryEntry entry_;      // the file begun last
    block::Location last_;      // its block being filled
    std::array<std::uint8_t, 256> buffer_{};
};

} // namespace disk::cbm
