/*
 * Opens, creates, formats and edits disk images. An image is matched by its byte length to a
 * Geometry, wrapped in a block device, and initialize() then loads the header and the BAM from it.
 * A disk whose header can't be read is still a valid Disk: its format, header and BAM are empty,
 * and the calls that need them return Unformatted until write_format() has run. The device and the
 * BAM are shared with the File objects handed out, so they all work on the same state.
 */
#include <core/try.hpp>

#include <algorithm>
#include <disk/cbm/directory.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>

namespace disk::cbm {
namespace {

// Formats are told apart by address, so pass one of the static DiskFormat objects; a copy of d71
// would get the D64 list.
std::span<const Geometry* const> geometries_of(const DiskFormat& format) {
    static const Geometry* const d64[] = {&Geometry::d64_35, &Geometry::d64_35_errors, &Geometry::d64_40,
                                          &Geometry::d64_40_errors};
    static const Geometry* const d71[] = {&Geometry::d71, &Geometry::d71_errors};
    static const Geometry* const d81[] = {&Geometry::d81, &Geometry::d81_errors};
    if (&format == &DiskFormat::d71)
        return d71;
    if (&format == &DiskFormat::d81)
        return d81;
    return d64;
}

// Gives the extension without its dot, in lower case: "GAME.D64" becomes "d64". Only A to Z are
// changed, so the locale plays no part.
std::string lower_extension(const std::filesystem::path& path) {
    auto extension = path.filename().extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (auto& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension;
}

} // namespace

// The length must equal a geometry's size exactly, error table included; otherwise the result is
// InvalidLayout. The contents are not looked at until initialize().
Result<Disk> Disk::from_image(const DiskFormat& native, image::Image image) {
    const Geometry* chosen = nullptr;
    for (const auto* geometry : geometries_of(native))
        if (geometry->size() == image.size())
            chosen = geometry;
    if (!chosen)
        return fail(DiskError::InvalidLayout);
    Disk disk(native, std::make_shared<ImageBlockDevice>(std::move(image), *chosen));
    disk.initialize();
    return disk;
}

// Replaces the cached header, format and BAM with what the device holds now. An unreadable header
// clears all three. An unreadable BAM clears only the BAM, so header() and disk_format() still
// work while bam() fails.
void Disk::initialize() {
    auto header = Header::read(*blocks_, *native_->header_format);
    if (!header) {
        header_.reset();
        format_.reset();
        set_bam(std::nullopt);
        return;
    }
    header_ = std::move(*header);
    auto bam = BAM::read(blocks_, *native_);
    format_ = *native_;
    if (bam)
        set_bam(std::move(*bam));
    else
        set_bam(std::nullopt);
}

Result<DiskFormat> Disk::disk_format() const {
    if (!format_)
        return fail(DiskError::Unformatted);
    return *format_;
}

// Points into this disk's own copy, so changes don't reach the shared DiskFormat constant.
// initialize() overwrites or drops that copy, so don't keep the pointer across it.
Result<DiskFormat*> Disk::disk_format_mut() {
    if (!format_)
        return fail(DiskError::Unformatted);
    return &*format_;
}

Result<Header> Disk::header() const {
    if (!header_)
        return fail(DiskError::Unformatted);
    return *header_;
}

// Writability is checked before anything else, so a caller can't get an editable header for a
// device that refuses writes. Edits need flush_header() to reach the header block.
Result<Header*> Disk::header_mut() {
    TAMLORE_TRY_VOID(blocks_->check_writability());
    if (!header_)
        return fail(DiskError::Unformatted);
    return &*header_;
}

Status Disk::flush_header() {
    if (!header_)
        return fail(DiskError::Unformatted);
    return header_->write(*blocks_, *native_->header_format);
}

Result<SharedBam> Disk::bam() const {
    if (!bam_)
        return fail(DiskError::Unformatted);
    return bam_;
}

// Wipes the disk and builds an empty one. There is no way back after a failure: an error halfway
// leaves the sectors already cleared as they are.
Status Disk::write_format(const Petscii& name, Id id) {
    const auto& f = *native_;
    const auto& geometry = blocks_->geometry();
    // Runs to the geometry's track count, not the format's last_track, so the tracks past 35 of a
    // 40-track D64 are cleared too.
    for (unsigned track = f.first_track; track <= geometry.track_count; ++track) {
        for (unsigned s = 0; s < geometry.layout[track].sectors; ++s) {
            auto block =
                TAMLORE_TRY(blocks_->sector_mut(static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(s)));
            std::fill(block.begin(), block.end(), 0);
        }
    }
    auto directory = TAMLORE_TRY(blocks_->sector_mut(f.directory_track, f.first_directory_sector));
    // Track 0 in the link means no further directory block.
    directory[0] = 0x00;
    directory[1] = 0xFF;
    auto header = Header::for_format(*f.header_format, f, name, id);
    TAMLORE_TRY_VOID(header.write(*blocks_, *f.header_format));
    write_drive_bam_headers(f, id);
    set_header(header);
    auto bam = BAM::all_free(blocks_, f);
    // The map starts with every block free, so the header, BAM, first directory and reserved
    // blocks must be taken before a file can be given one of them.
    for (const auto& location : f.system_locations())
        TAMLORE_TRY_VOID(bam.allocate(location.track, location.sector));
    // The map has to be flushed before the device, so that the device's flush includes it.
    // initialize() then reloads the cached state from the blocks just written.
    TAMLORE_TRY_VOID(bam.flush());
    set_bam(std::move(bam));
    TAMLORE_TRY_VOID(blocks_->flush());
    initialize();
    return {};
}

// A 1581 keeps a small header in front of each BAM block (link, DOS version and its complement,
// the disk ID, the I/O and auto-boot bytes); other tools check it, so formatting writes it as
// the drive does. The BAM entries themselves start at 0x10 and never touch these bytes.
void Disk::write_drive_bam_headers(const DiskFormat& f, Id id) {
    if (&f != &DiskFormat::d81)
        return;
    for (std::size_t i = 0; i < f.bam_format.size(); ++i) {
        auto location = f.bam_format[i].bitmap_block;
        auto block = blocks_->sector_mut(location.track, location.sector);
        if (!block)
            return;
        // Each BAM block links to the next: 40/1 points to 40/2, and 40/2 ends the chain with
        // 0x00, 0xFF.
        bool last = i + 1 == f.bam_format.size();
        (*block)[0] = last ? 0x00 : f.bam_format[i + 1].bitmap_block.track;
        (*block)[1] = last ? 0xFF : f.bam_format[i + 1].bitmap_block.sector;
        (*block)[2] = f.header_format->dos_version;
        (*block)[3] = static_cast<std::uint8_t>(~f.header_format->dos_version);
        (*block)[4] = id.bytes[0];
        (*block)[5] = id.bytes[1];
        (*block)[6] = 0xC0;
        (*block)[7] = 0x00;
    }
}

Result<Block> Disk::read_sector(std::uint8_t track, std::uint8_t sector) const {
    return blocks_->sector_owned(track, sector);
}

Status Disk::write_sector(std::uint8_t track, std::uint8_t sector, std::span<const std::uint8_t> bytes) {
    // Whole sectors only: a longer buffer is refused with the same error as a shorter one.
    if (bytes.size() != 256)
        return fail(DiskError::WriteUnderrun);
    auto block = TAMLORE_TRY(blocks_->sector_mut(track, sector));
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return {};
}

Result<std::string> Disk::dump() const {
    return blocks_->dump();
}

// Sums the free counts kept in the BAM, without scanning bitmaps. The directory track is left out
// even where it has free blocks, so a freshly formatted 35-track D64 gives 683 - 19 = 664. Tracks
// count from 1 and entries from 0, hence track - 1.
Result<unsigned> Disk::blocks_free() const {
    if (!bam_)
        return fail(DiskError::Unformatted);
    const auto& f = bam_->format();
    unsigned total = 0;
    for (unsigned track = f.first_track; track <= f.last_track && track <= bam_->entries().size(); ++track)
        if (track != f.directory_track)
            total += bam_->entries()[track - 1].free_count;
    return total;
}

Result<file::File> Disk::open_file(Name name) const {
    auto entry = TAMLORE_TRY(find_directory_entry(name));
    return open_file_from_entry(entry);
}

Result<file::File> Disk::open_file_from_entry(const DirectoryEntry& entry) const {
    auto bam = TAMLORE_TRY(this->bam());
    return file::File::open_from_entry(blocks_, std::move(bam), entry);
}

// Makes an empty file with one block already allocated. The Scheme argument is ignored and the
// file is linear. The name and the directory slot are settled before a block is taken, so a
// failure there leaves no block to give back.
Result<file::File> Disk::create_file(Name name, DirectoryFileType file_type, Scheme) {
    TAMLORE_TRY_VOID(check_filename_validity(name));
    TAMLORE_TRY_VOID(check_filename_availability(name));
    auto entry = TAMLORE_TRY(next_free_directory_entry());
    auto bam = TAMLORE_TRY(this->bam());
    auto first = TAMLORE_TRY(bam->next_free_block(std::nullopt));
    TAMLORE_TRY_VOID(bam->allocate(first.track, first.sector));
    auto block = TAMLORE_TRY(blocks_->sector_mut(first.track, first.sector));
    ChainLink::tail(2).to_bytes(block);
    // Clears what a previous file left in the slot but keeps the slot's position, which the write
    // below needs.
    entry.reset();
    entry.file_type = file_type;
    entry.closed = true;
    entry.first_block = first;
    entry.name.assign(name.begin(), name.end());
    entry.block_count = 1;
    // Without a directory entry nothing would refer to the block, so it is freed again. If freeing
    // fails too, that error is returned instead of the first.
    if (auto written = write_directory_entry(entry); !written) {
        TAMLORE_TRY_VOID(bam->free(first.track, first.sector));
        return std::unexpected(written.error());
    }
    return file::File::linear(blocks_, std::move(bam), std::move(entry));
}

Result<Disk> D64::from_image(image::Image image) {
    return Disk::from_image(DiskFormat::d64, std::move(image));
}

Result<Disk> D71::from_image(image::Image image) {
    return Disk::from_image(DiskFormat::d71, std::move(image));
}

Result<Disk> D81::from_image(image::Image image) {
    return Disk::from_image(DiskFormat::d81, std::move(image));
}

// from_image() finds the layout again from the size alone, so geometry must be one of the D64
// ones.
Result<Disk> D64::create(const std::filesystem::path& path, const Geometry& geometry, bool exclusive) {
    auto image = TAMLORE_TRY(image::Image::create(path, geometry.size(), exclusive));
    return from_image(std::move(image));
}

Result<Disk> D81::create(const std::filesystem::path& path, const Geometry& geometry, bool exclusive) {
    auto image = TAMLORE_TRY(image::Image::create(path, geometry.size(), exclusive));
    return from_image(std::move(image));
}

namespace {

// load is called only once the way to choose a format is known, and at most once per call. A known
// extension is binding: a ".d64" file with the length of a D81 fails with InvalidLayout and is not
// tried as another format.
template <typename Load> Result<Disk> open_with(const std::filesystem::path& path, Load load) {
    auto extension = lower_extension(path);
    for (const auto* format : {&DiskFormat::d64, &DiskFormat::d71, &DiskFormat::d81}) {
        bool named = (extension == "d64" && format == &DiskFormat::d64) ||
                     (extension == "d71" && format == &DiskFormat::d71) ||
                     (extension == "d81" && format == &DiskFormat::d81);
        if (!named)
            continue;
        auto image = TAMLORE_TRY(load());
        return Disk::from_image(*format, std::move(image));
    }
    // No known extension: the exact file length decides, D64 first.
    auto image = TAMLORE_TRY(load());
    // The image is moved only in the branch that returns, so later rounds never see a moved-from
    // image.
    for (const auto* format : {&DiskFormat::d64, &DiskFormat::d71, &DiskFormat::d81}) {
        for (const auto* geometry : geometries_of(*format))
            if (geometry->size() == image.size())
                return Disk::from_image(*format, std::move(image));
    }
    return fail(DiskError::InvalidLayout);
}

} // namespace

Result<Disk> open(const std::filesystem::path& path, bool writable) {
    return open_with(
        path, [&] { return writable ? image::Image::open_read_write(path) : image::Image::open_read_only(path); });
}

Result<Disk> open_in_memory(const std::filesystem::path& path) {
    return open_with(path, [&] { return image::Image::open_in_memory(path); });
}

} // namespace disk::cbm
