#pragma once

#include <disk/cbm/block.hpp>
#include <disk/cbm/disk_error.hpp>
#include <disk/cbm/petscii.hpp>
#include <string>

namespace disk::cbm {

// One disagreement between the BAM and what the disk uses.
struct ValidationError {
    enum Kind : std::uint8_t {
        Unknown,
        SystemSectorNotAllocated,
        SectorMisallocated,
        SectorMisoccupied,
        MultipleOccupancy,
        ScanError,
    };
    Kind kind = Unknown;
    block::Location location;
    Petscii name;
    Petscii second_name;
    DiskError error = DiskError::Unknown;

    std::string to_string() const;
};

} // namespace disk::cbm
