/*
 * Keeps the map of free and used sectors in memory and picks the next block for a growing file.
 * There is one entry per track, track 1 at index 0, with a set bit for a free sector and a count
 * of the free ones. The map is filled from the device or built all free; allocating and freeing
 * change only memory, and flush() carries the result to the device. Choosing a block does not
 * reserve it, so a caller must allocate it before asking for another.
 */
#include <core/try.hpp>

#include <bit>
#include <disk/cbm/bam.hpp>

namespace disk::cbm {

BAM BAM::all_free(SharedDevice device, const DiskFormat& format) {
    BAM bam(std::move(device), format);
    auto tracks = format.bam_tracks();
    for (std::size_t t = 1; t <= tracks; ++t) {
        auto sectors = format.sectors(static_cast<std::uint8_t>(t));
        // Sets one low bit for each sector: 21 sectors give 0x1FFFFF and a count of 21.
        bam.entries_.push_back({(std::uint64_t{1} << sectors) - 1, sectors});
    }
    return bam;
}

Result<BAM> BAM::read(SharedDevice device, const DiskFormat& format) {
    BAM bam(device, format);
    // Entries are appended section by section, so the sections must be listed in track order
    // without gaps for track - 1 to be the right index.
    for (const auto& section : format.bam_format) {
        auto counts = TAMLORE_TRY(device->sector(section.count_block));
        auto bitmaps = TAMLORE_TRY(device->sector(section.bitmap_block));
        for (unsigned i = 0; i < section.tracks; ++i) {
            std::uint8_t count = counts[section.count_offset + i * section.count_stride];
            std::uint64_t bitmap = 0;
            for (unsigned b = 0; b < section.bitmap_size; ++b)
                bitmap |= std::uint64_t{bitmaps[section.bitmap_offset + i * section.bitmap_stride + b]} << (8 * b);
            // The count is taken as stored, not derived from the bitmap, so the two can disagree
            // until allocate() or free() recounts the track.
            bam.entries_.push_back({bitmap, count});
        }
    }
    return bam;
}

Status BAM::flush() {
    if (invalid_)
        return fail(DiskError::InvalidBAM);
    std::size_t index = 0;
    for (const auto& section : format_.bam_format) {
        // Starts from the block's present content, because only the BAM bytes are replaced and the
        // rest must survive.
        auto block = TAMLORE_TRY(device_->sector_owned(section.bitmap_block.track, section.bitmap_block.sector));
        for (unsigned i = 0; i < section.tracks; ++i) {
            auto bitmap = entries_[index + i].bitmap;
            for (unsigned b = 0; b < section.bitmap_size; ++b)
                block[section.bitmap_offset + i * section.bitmap_stride + b] =
                    static_cast<std::uint8_t>(bitmap >> (8 * b));
        }
        // With separate blocks, the bitmaps must be written before the buffer is reused for the
        // counts. With a shared block, both go out in the single write below.
        if (section.count_block != section.bitmap_block) {
            TAMLORE_TRY_VOID(device_->write_block(section.bitmap_block, block));
            block = TAMLORE_TRY(device_->sector_owned(section.count_block.track, section.count_block.sector));
        }
        for (unsigned i = 0; i < section.tracks; ++i)
            block[section.count_offset + i * section.count_stride] = entries_[index + i].free_count;
        TAMLORE_TRY_VOID(device_->write_block(section.count_block, block));
        index += section.tracks;
    }
    return {};
}

// The pointer leads into entries_, so it must not be kept after the map is replaced.
Result<BAMEntry*> BAM::entry(std::uint8_t track, std::uint8_t sector) {
    if (invalid_)
        return fail(DiskError::InvalidBAM);
    if (track < 1 || track > entries_.size() || sector >= format_.sectors(track))
        return fail(DiskError::InvalidLocation);
    return &entries_[track - 1];
}

Status BAM::allocate(std::uint8_t track, std::uint8_t sector) {
    auto* slot = TAMLORE_TRY(entry(track, sector));
    slot->bitmap &= ~(std::uint64_t{1} << sector);
    // Recounting instead of subtracting one keeps the count right even when the sector was already
    // allocated.
    slot->free_count = static_cast<std::uint8_t>(std::popcount(slot->bitmap));
    return {};
}

Status BAM::free(std::uint8_t track, std::uint8_t sector) {
    auto* slot = TAMLORE_TRY(entry(track, sector));
    slot->bitmap |= std::uint64_t{1} << sector;
    slot->free_count = static_cast<std::uint8_t>(std::popcount(slot->bitmap));
    return {};
}

bool BAM::is_free(block::Location location) const {
    if (location.track < 1 || location.track > entries_.size())
        return false;
    return (entries_[location.track - 1].bitmap >> location.sector) & 1;
}

std::vector<block::Location> BAM::listed(bool free) const {
    std::vector<block::Location> out;
    for (unsigned track = 1; track <= format_.last_track && track <= entries_.size(); ++track) {
        for (unsigned s = 0; s < format_.sectors(static_cast<std::uint8_t>(track)); ++s) {
            bool bit = (entries_[track - 1].bitmap >> s) & 1;
            if (bit == free)
                out.push_back({static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(s)});
        }
    }
    return out;
}

std::vector<block::Location> BAM::free_sectors() const {
    return listed(true);
}

std::vector<block::Location> BAM::allocated_sectors() const {
    return listed(false);
}

Result<block::Location> BAM::next_free_block(std::optional<block::Location> previous) const {
    // Neither search tests this itself, so both rely on being entered from here.
    if (invalid_)
        return fail(DiskError::InvalidBAM);
    if (previous)
        return search_from_previous(previous->track, previous->sector);
    return search_without_previous();
}

Result<block::Location> BAM::search_without_previous() const {
    const auto& f = format_;
    int d = f.directory_track;
    // Large enough to reach the farther end: directory track 18 with tracks 1 to 35 gives 18.
    auto reach = static_cast<std::uint8_t>(std::max(f.last_track - d + 1, d - f.first_track));
    auto lowest_free = [&](int track) -> Result<block::Location> {
        auto bitmap = entries_[track - 1].bitmap;
        for (unsigned s = 0; s < f.sectors(static_cast<std::uint8_t>(track)); ++s)
            if ((bitmap >> s) & 1)
                return block::Location{static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(s)};
        return fail(DiskError::DiskFull);
    };
    auto usable = [&](int track) {
        return track >= 1 && static_cast<std::size_t>(track) <= entries_.size() && entries_[track - 1].free_count != 0;
    };
    // Works outwards from the directory track, lower side first: 17, 19, 16, 20 and so on for
    // directory track 18. Distance starts at 1, so the directory track itself is not offered to a
    // new file.
    for (int distance = 1; distance <= reach; ++distance) {
        if (d >= distance && d - distance >= f.first_track && usable(d - distance))
            return lowest_free(d - distance);
        if (d + distance <= f.last_track && usable(d + distance))
            return lowest_free(d + distance);
    }
    return fail(DiskError::DiskFull);
}

Result<block::Location> BAM::search_from_previous(std::uint8_t previous_track, std::uint8_t previous_sector) const {
    const auto& f = format_;
    const int d = f.directory_track;
    const int v = f.reserved_track;
    // Counts down at each outer edge. From track 10 with the directory on 18, the search runs down
    // to 1, then 19 to 35, then 17 to 1; the third leg is needed to cover 11 to 17, and its end
    // means the disk is full.
    int passes = 3;
    bool wrapped = false;
    int c = previous_track;
    // A previous block outside the map (a crafted link) cannot guide the search.
    if (c < f.first_track || c > f.last_track || static_cast<std::size_t>(c) > entries_.size())
        return fail(DiskError::InvalidLocation);
    while (true) {
        if (c >= 1 && static_cast<std::size_t>(c) <= entries_.size() && entries_[c - 1].free_count != 0)
            break;
        // A chain on the directory track never leaves it, so a full directory track ends the
        // search even if other tracks have room.
        if (c == d)
            return fail(DiskError::DiskFull);
        if (c < d) {
            do {
                --c;
            } while (c != 0 && (c == d || c == v));
            if (c < f.first_track) {
                wrapped = true;
                --passes;
                c = d + 1;
            }
        } else {
            do {
                ++c;
            } while (c == d || c == v);
            if (c > f.last_track) {
                wrapped = true;
                --passes;
                c = d - 1;
            }
        }
        if (passes == 0)
            return fail(DiskError::DiskFull);
    }
    int n = f.sectors(static_cast<std::uint8_t>(c));
    int step = c == d ? f.directory_interleave : f.interleave;
    // Keeps the interleave distance from the previous sector, also on a neighbouring track, but
    // starts at 0 once the search has changed sides.
    int start = wrapped ? 0 : previous_sector + step;
    // Going past the end takes off one more than the track's length. With 21 sectors, 25 becomes
    // 3; exactly 21 becomes 0, since the same subtraction would give -1.
    while (start >= n)
        start = start == n ? 0 : start - n - 1;
    auto bitmap = entries_[c - 1].bitmap;
    int s = start;
    do {
        if ((bitmap >> s) & 1)
            return block::Location{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s)};
        s = s + 1 == n ? 0 : s + 1;
    } while (s != start);
    // The count promised a free sector but a full turn of the bitmap found none, so the map
    // contradicts itself.
    return fail(DiskError::InvalidBAM);
}

void set_bam(SharedBam& slot, std::optional<BAM> bam) {
    if (!bam) {
        // Files and writers may still hold this map; marking it invalid first makes their later
        // use fail instead of working on a map the disk has dropped.
        if (slot)
            slot->set_invalid();
        slot.reset();
        return;
    }
    // Assigns into the existing object, so everyone already sharing it sees the new map.
    if (slot)
        *slot = std::move(*bam);
    else
        slot = std::make_shared<BAM>(std::move(*bam));
}

} // namespace disk::cbm
