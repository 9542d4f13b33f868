/*
 * Maps file extensions and sizes to image formats and converts between track/sector pairs and
 * linear sector indexes. The format comes from the extension and the geometry from the exact byte
 * size; the other sources then use that geometry to bound and locate sectors. Tracks count from 1,
 * while sectors and indexes count from 0.
 */
#include <disk/cbm/image_service.hpp>
#include <fmt/format.h>

namespace disk::cbm {
namespace {

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

// Gives the extension in lower case without its dot, so "GAME.PRG" yields "prg". Any other length
// or a non-ASCII byte gives no result.
std::optional<std::string> three_letter_extension(const std::filesystem::path& path) {
    auto ext = path.filename().extension().string();
    if (ext.size() != 4)
        return std::nullopt;
    for (char c : ext)
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    return lower(ext.substr(1));
}

// Outer tracks hold more sectors than inner ones. The base indexes in sector_index are running
// totals of this table, so the two must change together.
std::uint8_t d64_sectors(unsigned track) {
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

} // namespace

std::string_view extension(Format format) {
    return format == Format::D64 ? "d64" : "d81";
}

std::string_view label(Format format) {
    return format == Format::D64 ? "D64" : "D81";
}

std::uint32_t ImageGeometry::sector_count() const {
    if (format == Format::D81)
        return 3200;
    // The first 30 tracks hold 598 sectors; five more of 17 make 683 and ten more make 768.
    return tracks == 40 ? 768 : 683;
}

// Rejects locations outside the geometry, which lets callers pass links read straight from disk
// and use the result as an array index.
Result<std::uint32_t> ImageGeometry::sector_index(std::uint8_t track, std::uint8_t sector) const {
    auto invalid = [&] {
        return std::unexpected(
            IoError::invalid_data(fmt::format("invalid sector-chain location {}/{}", track, sector)));
    };
    if (format == Format::D81) {
        if (track < 1 || track > 80 || sector >= 40)
            return invalid();
        return (track - 1u) * 40 + sector;
    }
    if (track < 1 || track > tracks || sector >= d64_sectors(track))
        return invalid();
    // Each base is the number of sectors before the zone: 17 * 21 = 357, plus 7 * 19 = 490, plus 6
    // * 18 = 598. Location 20/5 gives 357 + 2 * 19 + 5 = 400.
    if (track <= 17)
        return (track - 1u) * 21 + sector;
    if (track <= 24)
        return 357 + (track - 18u) * 19 + sector;
    if (track <= 30)
        return 490 + (track - 25u) * 18 + sector;
    return 598 + (track - 31u) * 17 + sector;
}

// Inverse of sector_index; the index must be below sector_count, as it is not checked here. For
// D64, index 400 loses 357 over 17 tracks, then 19 twice, leaving sector 5 on track 20.
block::Location ImageGeometry::location_of(std::uint32_t index) const {
    if (format == Format::D81)
        return {static_cast<std::uint8_t>(index / 40 + 1), static_cast<std::uint8_t>(index % 40)};
    unsigned track = 1;
    while (index >= d64_sectors(track))
        index -= d64_sectors(track++);
    return {static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(index)};
}

std::expected<Format, Error> format_from_path(const std::filesystem::path& path) {
    auto ext = three_letter_extension(path);
    if (ext == "d64")
        return Format::D64;
    if (ext == "d81")
        return Format::D81;
    Error error{.kind = Error::UnsupportedFormat};
    error.path = path;
    return std::unexpected(error);
}

// Sizes must match exactly. The larger of each pair adds one error byte per sector: 683 * 256 =
// 174848, and 683 more gives 175531.
std::expected<ImageGeometry, Error> format_geometry(Format format, std::uint64_t size) {
    if (format == Format::D81) {
        if (size == 819200)
            return ImageGeometry{Format::D81, 80, false};
        if (size == 822400)
            return ImageGeometry{Format::D81, 80, true};
    } else {
        if (size == 174848)
            return ImageGeometry{Format::D64, 35, false};
        if (size == 175531)
            return ImageGeometry{Format::D64, 35, true};
        if (size == 196608)
            return ImageGeometry{Format::D64, 40, false};
        if (size == 197376)
            return ImageGeometry{Format::D64, 40, true};
    }
    return std::unexpected(
        Error::invalid_image({}, fmt::format("{} bytes is not a supported {} geometry", size, label(format))));
}

std::optional<FileType> file_type_from_host_extension(const std::filesystem::path& path) {
    auto ext = three_letter_extension(path);
    if (ext == "prg")
        return FileType::Prg;
    if (ext == "seq")
        return FileType::Seq;
    if (ext == "usr")
        return FileType::Usr;
    return std::nullopt;
}

DirectoryFileType directory_type_of(FileType type) {
    switch (type) {
    case FileType::Prg:
        return DirectoryFileType::of(DirectoryFileType::Program);
    case FileType::Seq:
        return DirectoryFileType::of(DirectoryFileType::Sequential);
    case FileType::Usr:
        return DirectoryFileType::of(DirectoryFileType::User);
    }
    return DirectoryFileType::of(DirectoryFileType::Program);
}

// An unclosed, locked program reads "*PRG <". Image::reader cuts the three-letter type out of this
// text, so the star must stay a single leading character.
std::string ImageEntry::type_label() const {
    static constexpr std::string_view labels[] = {"DEL", "SEQ", "PRG", "USR", "REL", "UNK"};
    std::string out = closed ? "" : "*";
    out += labels[file_type.kind];
    if (locked)
        out += " <";
    return out;
}

} // namespace disk::cbm
