#pragma once

#include <disk/cbm/block_device.hpp>
#include <disk/cbm/disk_format.hpp>
#include <memory>
#include <optional>
#include <vector>

namespace disk::cbm {

struct BAMEntry {
    std::uint64_t bitmap = 0; // bit k set: sector k is free
    std::uint8_t free_count = 0;
};

// The block availability map in memory, shared by a disk, its files and its writers. Changes reach
// the image only through `flush`.
class BAM {
  public:
    // Every sector of every covered track free.
    static BAM all_free(SharedDevice device, const DiskFormat& format);
    static Result<BAM> read(SharedDevice device, const DiskFormat& format);

    Status flush();
    // Both refuse a track or sector outside the map with `InvalidLocation`, so a crafted link can
    // never reach outside the entries.
    Status allocate(std::uint8_t track, std::uint8_t sector);
    Status free(std::uint8_t track, std::uint8_t sector);
    bool is_free(block::Location location) const;
    std::vector<block::Location> free_sectors() const;
    std::vector<block::Location> allocated_sectors() const;
    Result<block::Location> next_free_block(std::optional<block::Location> previous) const;

    const std::vector<BAMEntry>& entries() const { return entries_; }
    std::vector<BAMEntry>& entries() { return entries_; }
    const DiskFormat& format() const { return format_; }
    bool invalid() const { return invalid_; }
    void set_invalid() { invalid_ = true; }

  private:
    BAM(SharedDevice device, const DiskFormat& format) : format_(format), device_(std::move(device)) {}
    Result<BAMEntry*> entry(std::uint8_t track, std::uint8_t sector);
    std::vector<block::Location> listed(bool free) const;
    Result<block::Location> search_without_previous() const;
    Result<block::Location> search_from_previous(std::uint8_t track, std::uint8_t sector) const;

    std::vector<BAMEntry> entries_;
    DiskFormat format_;
    SharedDevice device_;
    bool invalid_ = false;
};

using SharedBam = std::shared_ptr<BAM>;

// Installs a BAM in a disk's slot: in place when the slot holds one (every holder sees the new
// map), invalidating the old one for every holder when there is no new map.
void set_bam(SharedBam& slot, std::optional<BAM> bam);

} // namespace disk::cbm
