/*
 * Converts directory entries between their 32-byte slot on disk and DirectoryEntry, both ways.
 * parse() reads the type byte first, picks a Scheme from it and from the bytes at 0x17 and 0x18,
 * and that Scheme decides how the nine bytes from 0x15 are split up by extra_from_bytes().
 * to_bytes() goes the other way, but there the variant held in extra decides the layout, not the
 * scheme field. The positioned_ methods wrap both directions and need a slot to be set first.
 */
#include <algorithm>
#include <array>
#include <disk/cbm/directory_entry.hpp>
#include <fmt/format.h>

namespace disk::cbm {
namespace {

constexpr std::array<std::string_view, 15> geos_type_texts{
    "Non-GEOS",       "BASIC",       "Assembler",        "Data file", "System File",
    "Desk Accessory", "Application", "Application Data", "Font File", "Printer Driver",
    "Input Driver",   "Disk Driver", "System Boot File", "Temporary", "Auto-Execute File"};

} // namespace

DirectoryFileType DirectoryFileType::from_code(std::uint8_t code) {
    code &= 0x0F;
    // Codes above 4 become Unknown but keep their number, so type_byte() can write back the same
    // low four bits.
    return {code <= 4 ? static_cast<Kind>(code) : Unknown, code};
}

std::string GEOSFileStructure::to_string() const {
    if (code == 0)
        return "Sequential";
    if (code == 1)
        return "VLIR";
    return fmt::format("Unknown(0x{:02x})", code);
}

std::string GEOSFileType::to_string() const {
    if (code < geos_type_texts.size())
        return std::string(geos_type_texts[code]);
    return fmt::format("Unknown(0x{:02x})", code);
}

// b must hold at least nine bytes; parse() passes exactly that many. Linear entries, and a scheme
// outside the enum, keep the nine bytes raw.
Extra extra_from_bytes(Scheme scheme, std::span<const std::uint8_t> b) {
    switch (scheme) {
    case Scheme::Relative: {
        extra::Relative rel{{b[0], b[1]}, b[2], {}};
        std::copy_n(b.begin() + 3, 6, rel.rest.begin());
        return rel;
    }
    case Scheme::GEOSSequential:
    case Scheme::GEOSVLIR:
        return extra::GEOS{{b[0], b[1]}, {b[2]}, {b[3]}, b[4], b[5], b[6], b[7], b[8]};
    case Scheme::Linear:
        break;
    }
    extra::Raw raw;
    std::copy_n(b.begin(), 9, raw.bytes.begin());
    return raw;
}

// b[2] and b[3] here are slot bytes 0x17 and 0x18, the same two that parse() tests to tell the
// GEOS schemes apart.
void extra_to_bytes(const Extra& value, std::span<std::uint8_t> b) {
    if (const auto* raw = std::get_if<extra::Raw>(&value)) {
        std::copy(raw->bytes.begin(), raw->bytes.end(), b.begin());
    } else if (const auto* rel = std::get_if<extra::Relative>(&value)) {
        rel->side_sector.to_bytes(b);
        std::copy(rel->rest.begin(), rel->rest.end(), b.begin() + 3);
    } else if (const auto* geos = std::get_if<extra::GEOS>(&value)) {
        geos->info_block.to_bytes(b);
        b[2] = geos->structure.code;
        b[3] = geos->geos_type.code;
        b[4] = geos->year;
        b[5] = geos->month;
        b[6] = geos->day;
        b[7] = geos->hour;
        b[8] = geos->minute;
    }
}

DirectoryEntry DirectoryEntry::parse(std::span<const std::uint8_t> b, std::optional<block::Position> position) {
    DirectoryEntry entry;
    std::uint8_t type = b[0x02];
    entry.file_type = DirectoryFileType::from_code(type);
    entry.flag4 = type & 0x10;
    entry.flag5 = type & 0x20;
    entry.locked = type & 0x40;
    entry.closed = type & 0x80;
    // Code 4 alone means Relative. Other codes with bit 2 set, such as 5, are Linear whatever the
    // GEOS bytes say. For the rest, 0x17 == 1 means VLIR, while 0 there counts as GEOS only if the
    // type at 0x18 is non-zero, since a plain file may have zeros in both.
    if ((type & 0x0F) == 4)
        entry.scheme = Scheme::Relative;
    else if (type & 0x04)
        entry.scheme = Scheme::Linear;
    else if (b[0x17] == 1)
        entry.scheme = Scheme::GEOSVLIR;
    else if (b[0x17] == 0 && b[0x18] != 0)
        entry.scheme = Scheme::GEOSSequential;
    else
        entry.scheme = Scheme::Linear;
    entry.extra = extra_from_bytes(entry.scheme, b.subspan(0x15, 9));
    entry.first_block = {b[0x03], b[0x04]};
    // Only trailing 0xA0 padding is cut; a 0xA0 inside the name stays. "AB" followed by 14 padding
    // bytes gives length 2, and a field of nothing but padding gives an empty name.
    std::size_t length = 16;
    while (length > 0 && b[0x05 + length - 1] == 0xA0)
        --length;
    entry.name.assign(b.begin() + 0x05, b.begin() + 0x05 + static_cast<std::ptrdiff_t>(length));
    // Low byte first: 0x2C, 0x01 gives 300.
    entry.block_count = static_cast<std::uint16_t>(b[0x1E] | (b[0x1F] << 8));
    entry.slot = position;
    return entry;
}

// Each bool is shifted to the bit parse() took it from. Code 2 with only closed set gives 0x82.
std::uint8_t DirectoryEntry::type_byte() const {
    return static_cast<std::uint8_t>(file_type.code | (flag4 << 4) | (flag5 << 5) | (locked << 6) | (closed << 7));
}

// Bytes 0x00 and 0x01 are left as they were in the target, so a caller must hand in the existing
// slot if they matter. Names longer than 16 bytes are cut here without an error.
void DirectoryEntry::to_bytes(std::span<std::uint8_t> t) const {
    t[0x02] = type_byte();
    first_block.to_bytes(t.subspan(0x03, 2));
    std::fill_n(t.begin() + 0x05, 16, 0xA0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), t.begin() + 0x05);
    extra_to_bytes(extra, t.subspan(0x15, 9));
    t[0x1E] = static_cast<std::uint8_t>(block_count & 0xFF);
    t[0x1F] = static_cast<std::uint8_t>(block_count >> 8);
}

// Leaves slot alone, so a reset entry can still be written back to where it was found. The name
// becomes 16 zero bytes, which to_bytes() writes over the 0xA0 padding.
void DirectoryEntry::reset() {
    name.assign(16, 0x00);
    extra = extra::Raw{};
    flag4 = flag5 = locked = closed = false;
    file_type = DirectoryFileType::of(DirectoryFileType::Deleted);
    first_block = {0, 0};
    block_count = 0;
}

Result<block::Position> DirectoryEntry::position() const {
    if (!slot)
        return fail(DiskError::Unpositioned);
    return *slot;
}

Status DirectoryEntry::positioned_read(std::span<const std::uint8_t> bytes) {
    if (!slot)
        return fail(DiskError::Unpositioned);
    // The 32 is checked apart from slot->size because parse() reads up to byte 0x1F.
    if (bytes.size() < slot->size || bytes.size() < 32)
        return fail(DiskError::ReadUnderrun);
    *this = parse(bytes, slot);
    return {};
}

Status DirectoryEntry::positioned_write(std::span<std::uint8_t> target) const {
    if (!slot)
        return fail(DiskError::Unpositioned);
    if (target.size() < slot->size || target.size() < 32)
        return fail(DiskError::WriteUnderrun);
    to_bytes(target);
    return {};
}

// 16 is the width of the name field in the slot. An empty name passes.
Status check_filename_validity(std::span<const std::uint8_t> name) {
    if (name.size() > 16)
        return fail(DiskError::FilenameTooLong);
    return {};
}

} // namespace disk::cbm
