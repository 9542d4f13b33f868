/*
 * Converts between the header sector of a disk and a Header value, with field offsets taken from a
 * HeaderFormat so that the same code serves different layouts. Reading also picks up GEOS data
 * when its signature is present, and writing patches the sector already on the device.
 */
#include <core/try.hpp>

#include <algorithm>
#include <cstring>
#include <disk/cbm/header.hpp>

namespace disk::cbm {

std::optional<GEOSDiskHeader> GEOSDiskHeader::from_block(std::span<const std::uint8_t> block) {
    static constexpr char signature[] = "GEOS format";
    // The id copied below starts at the signature itself and spans 16 bytes, so the block must
    // reach 0xAD + 16 = 0xBD bytes.
    if (block.size() < 0xBD || std::memcmp(block.data() + 0xAD, signature, 11) != 0)
        return std::nullopt;
    GEOSDiskHeader header;
    std::copy_n(block.begin() + 0xAD, 16, header.id.begin());
    header.border_block = {block[0xAB], block[0xAC]};
    return header;
}

Header Header::for_format(const HeaderFormat& header_format, const DiskFormat& format, Petscii name, Id id) {
    Header header;
    header.name = std::move(name);
    header.directory = format.first_directory_block();
    header.id = id;
    header.dos_type = header_format.dos_type;
    header.dos_version = header_format.dos_version;
    return header;
}

Result<Header> Header::read(const BlockDevice& device, const HeaderFormat& f) {
    auto block = TAMLORE_TRY(device.sector(f.location));
    if (f.fixed_byte && block[f.fixed_byte->offset] != f.fixed_byte->value)
        return fail(DiskError::InvalidHeader);
    Header header;
    header.directory = {block[f.directory_offset], block[f.directory_offset + 1]};
    header.dos_version = block[f.dos_version_offset];
    header.name = Petscii::from_bytes(block.subspan(f.name_offset, 16));
    header.id = Id::from_bytes(block.subspan(f.id_offset, 2));
    header.dos_type = {block[f.dos_type_offset], block[f.dos_type_offset + 1]};
    header.geos_header = GEOSDiskHeader::from_block(block);
    return header;
}

// Starts from the current sector so that bytes outside the described fields survive. The device is
// unchanged until write_block, so a name over 16 bytes fails with nothing written.
Status Header::write(BlockDevice& device, const HeaderFormat& f) const {
    auto block = TAMLORE_TRY(device.sector_owned(f.location.track, f.location.sector));
    directory.to_bytes(std::span(block).subspan(f.directory_offset, 2));
    block[f.dos_version_offset] = dos_version;
    if (name.size() > 16)
        return fail(DiskError::FilenameTooLong);
    // Pads with shifted spaces before copying: a 5-byte name leaves 11 of them, and no tail of a
    // longer old name remains.
    std::fill_n(block.begin() + f.name_offset, 16, 0xA0);
    std::copy(name.bytes().begin(), name.bytes().end(), block.begin() + f.name_offset);
    block[f.id_offset] = id.bytes[0];
    block[f.id_offset + 1] = id.bytes[1];
    block[f.dos_type_offset] = dos_type[0];
    block[f.dos_type_offset + 1] = dos_type[1];
    if (f.fixed_byte)
        block[f.fixed_byte->offset] = f.fixed_byte->value;
    for (auto offset : f.padding)
        block[offset] = 0xA0;
    return device.write_block(f.location, block);
}

} // namespace disk::cbm
