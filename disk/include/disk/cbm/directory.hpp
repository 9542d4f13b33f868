#pragma once

#include <disk/cbm/chain.hpp>
#include <disk/cbm/directory_entry.hpp>
#include <optional>

namespace disk::cbm {

class Disk;

// Lists the directory: the directory chain, then on GEOS disks the border block once.
class DirectoryIterator {
  public:
    explicit DirectoryIterator(const Disk& disk);
    std::optional<Result<DirectoryEntry>> next();

  private:
    std::optional<Result<ChainSector>> next_block();

    std::optional<IoError> held_error_;
    std::optional<ChainIterator> chain_;
    SharedDevice device_;
    std::optional<block::Location> border_;
    bool border_pending_ = false;
    std::vector<std::uint8_t> block_;
    block::Location location_;
    std::size_t slot_offset_ = 0;
    bool in_border_ = false;
    bool done_ = false;
};

} // namespace disk::cbm
