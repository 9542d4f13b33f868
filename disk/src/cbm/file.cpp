/*
 * Implements plain linear files and picks the right file class for a directory entry. A linear
 * file is a single chain of blocks starting at the entry's first_block, and reading, writing,
 * listing and removing all start from there. File::open_from_entry() chooses by the entry's scheme
 * between this class, RelativeFile and GEOSFile.
 */
#include <core/try.hpp>

#include <algorithm>
#include <disk/cbm/file.hpp>
#include <disk/cbm/petscii.hpp>
#include <fmt/format.h>

namespace disk::cbm {

std::vector<block::Location> sorted_unique(std::vector<block::Location> locations) {
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(locations.begin(), locations.end());
    locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
    return locations;
}

// Appends to out as it goes, so if a record can't be read the text before it stays in out.
Status FileOps::dump(std::string& out) const {
    out += "Filename: \"" + Petscii::from_bytes(entry().name).to_string() + "\"\n";
    for (std::uint64_t k = 0; k < record_count(); ++k) {
        auto bytes = TAMLORE_TRY(record(k));
        out += fmt::format("Record: {}\n{}\n", k, hex(bytes));
    }
    return {};
}

LinearFile::LinearFile(SharedDevice device, SharedBam bam, DirectoryEntry entry)
    : entry_(std::move(entry)), device_(std::move(device)), bam_(std::move(bam)) {}

// The whole file counts as record 0.
Result<std::vector<std::uint8_t>> LinearFile::record(std::uint64_t index) const {
    if (index != 0)
        return fail(DiskError::InvalidRecord);
    return ChainReader(device_, entry_.first_block).read_all();
}

Result<std::unique_ptr<ByteSource>> LinearFile::reader() const {
    return std::make_unique<ChainReader>(device_, entry_.first_block);
}

Result<std::unique_ptr<ByteSink>> LinearFile::writer() const {
    auto writer = TAMLORE_TRY(ChainWriter::open(device_, bam_, entry_, entry_.first_block));
    return std::make_unique<ChainWriter>(std::move(writer));
}

Result<std::vector<block::Location>> LinearFile::occupied_sectors() const {
    auto locations = TAMLORE_TRY(chain_locations(device_, entry_.first_block));
    return sorted_unique(std::move(locations));
}

// Frees the chain before the entry is rewritten, so if that fails the directory still lists the
// file. A file opened without a BAM can't be removed. The BAM isn't flushed here; that is left to
// the caller.
Status LinearFile::remove() {
    if (!bam_)
        return fail(DiskError::InvalidBAM);
    TAMLORE_TRY_VOID(remove_chain(device_, *bam_, entry_.first_block));
    entry_.closed = false;
    entry_.file_type = DirectoryFileType::of(DirectoryFileType::Deleted);
    return device_->positioned_write(entry_);
}

Status LinearFile::details(std::string& out, bool verbose) const {
    // A linear file has nothing extra to show in the short form.
    if (!verbose)
        return {};
    if (entry_.slot)
        out += fmt::format("Directory position: {}\n", entry_.slot->to_string());
    auto locations = TAMLORE_TRY(chain_locations(device_, entry_.first_block));
    out += fmt::format("Occupied sectors: {}\n", block::Location::format_locations(locations));
    return {};
}

namespace file {

Result<File> File::open_from_entry(SharedDevice device, SharedBam bam, const DirectoryEntry& entry) {
    switch (entry.scheme) {
    case Scheme::Linear:
        return linear(std::move(device), std::move(bam), entry);
    case Scheme::Relative: {
        auto rel = TAMLORE_TRY(RelativeFile::open(std::move(device), std::move(bam), entry));
        return File(Scheme::Relative, std::make_unique<RelativeFile>(std::move(rel)));
    }
    case Scheme::GEOSSequential:
    case Scheme::GEOSVLIR: {
        auto geos = TAMLORE_TRY(GEOSFile::open(std::move(device), std::move(bam), entry));
        return File(entry.scheme, std::make_unique<GEOSFile>(std::move(geos)));
    }
    }
    // Reached only for a scheme value outside the enum, since every case above returns.
    return fail(DiskError::Unknown);
}

File File::linear(SharedDevice device, SharedBam bam, DirectoryEntry entry) {
    return File(Scheme::Linear, std::make_unique<LinearFile>(std::move(device), std::move(bam), std::move(entry)));
}

} // namespace file
} // namespace disk::cbm
