/*
 * Checks a disk for sectors whose use and allocation disagree. It first builds a map from sector
 * to owner out of the system sectors, the directory and each file, then compares that map with the
 * block availability map in both directions. Problems on the disk are collected as findings, while
 * a failure to read the basic structures ends the check with an error.
 */
#include <core/try.hpp>

#include <disk/cbm/directory.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/validation_error.hpp>
#include <fmt/format.h>
#include <set>
#include <unordered_map>

namespace disk::cbm {

std::string ValidationError::to_string() const {
    switch (kind) {
    case Unknown:
        return "Unknown error";
    case SystemSectorNotAllocated:
        return fmt::format("System sector not allocated: {}", location.to_string());
    case SectorMisallocated:
        return fmt::format("Sector misallocated: {}", location.to_string());
    case SectorMisoccupied:
        return fmt::format("Sector {} misoccupied by file: {}", location.to_string(), name.quoted());
    case MultipleOccupancy:
        return fmt::format("Sector {} occupied by multiple files, including at least: {} {}", location.to_string(),
                           name.quoted(), second_name.quoted());
    case ScanError:
        return fmt::format("Error scanning {}: {}", name.quoted(), message(error));
    }
    return "Unknown error";
}

Result<std::vector<ValidationError>> Disk::validate() const {
    auto format = TAMLORE_TRY(disk_format());
    auto bam = TAMLORE_TRY(this->bam());
    std::vector<ValidationError> findings;
    auto system = format.system_locations();
    std::set<block::Location> system_set(system.begin(), system.end());
    auto allocated = bam->allocated_sectors();
    std::set<block::Location> allocated_set(allocated.begin(), allocated.end());
    std::unordered_map<block::Location, Petscii> used;
    const auto dos = Petscii::from_str("CBM DOS");
    // Entered before the files, so a file that uses a system sector is reported as sharing it with
    // "CBM DOS".
    for (const auto& location : system)
        used.emplace(location, dos);

    auto directory_blocks = TAMLORE_TRY(chain_locations(blocks_, format.first_directory_block()));
    auto header = TAMLORE_TRY(this->header());
    if (header.geos_header)
        directory_blocks.push_back(header.geos_header->border_block);
    // A directory block may already be in the map as a system sector; emplace then changes
    // nothing, and this is no finding.
    for (const auto& location : directory_blocks)
        used.emplace(location, dos);

    auto it = iter();
    while (auto item = it.next()) {
        const auto entry = TAMLORE_TRY(std::move(*item));
        auto owner = Petscii::from_bytes(entry.name);
        auto file = open_file_from_entry(entry);
        Result<std::vector<block::Location>> occupied =
            file ? file->ops().occupied_sectors() : Result<std::vector<block::Location>>(std::unexpected(file.error()));
        if (!occupied) {
            // An error without a disk code does not describe the disk's content, so it stops the
            // check. One with a code becomes a finding, and the next file is scanned.
            if (!occupied.error().disk)
                return std::unexpected(occupied.error());
            findings.push_back({ValidationError::ScanError, {}, owner, {}, *occupied.error().disk});
            continue;
        }
        for (const auto& location : *occupied) {
            // emplace keeps the first owner. If A, B and C share a sector, there are two findings,
            // A with B and A with C.
            auto [slot, inserted] = used.emplace(location, owner);
            if (!inserted)
                findings.push_back({ValidationError::MultipleOccupancy, location, slot->second, owner, {}});
        }
    }

    for (const auto& location : system)
        if (!allocated_set.contains(location))
            findings.push_back({ValidationError::SystemSectorNotAllocated, location, {}, {}, {}});
    for (const auto& location : allocated)
        if (!used.contains(location))
            findings.push_back({ValidationError::SectorMisallocated, location, {}, {}, {}});
    for (const auto& location : bam->free_sectors()) {
        auto owner = used.find(location);
        // System sectors are skipped because the loop over them above has already reported those
        // that are not allocated.
        if (owner != used.end() && !system_set.contains(location))
            findings.push_back({ValidationError::SectorMisoccupied, location, owner->second, {}, {}});
    }
    return findings;
}

} // namespace disk::cbm
