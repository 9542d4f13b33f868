/*
 * Opens a disk image and turns its directory into a list of entries, refusing images it finds
 * damaged. open_image picks the format and geometry, reads the file into memory, checks the error
 * table and header, parses the directory, and measures each linear file by walking its sector
 * chain. The checks run in that order because each later step relies on the geometry and on
 * sectors the earlier ones accepted. The resulting Image holds the path and metadata but not the
 * file's bytes, so later reads open the path again.
 */
#include <cerrno>
#include <core/try.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/image_service.hpp>
#include <disk/cbm/names.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace disk::cbm {
namespace {

std::string_view sector_error_text(unsigned code) {
    switch (code) {
    case 2:
        return "header not found";
    case 3:
        return "sync not found";
    case 4:
        return "data block not found";
    case 5:
        return "data checksum error";
    case 6:
        return "write verification error";
    case 7:
        return "write protect";
    case 8:
        return "header checksum error";
    case 9:
        return "disk ID mismatch";
    case 10:
        return "speed zone error";
    case 11:
        return "byte decoding error";
    case 15:
        return "drive not ready";
    default:
        return "unknown sector error";
    }
}

// Reads at most the expected number of bytes into memory. A file that grew comes back one byte too
// long, for instance 174849 instead of 174848, so that the size comparison in open_image notices
// it.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::uint64_t expected) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(IoError::from_errno(errno));
    std::vector<std::uint8_t> bytes(expected);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            auto error = IoError::from_errno(errno);
            ::close(fd);
            return std::unexpected(error);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // One byte more than expected means the file grew since it was inspected.
    std::uint8_t extra;
    // Probes for more data only if the buffer was filled; a short file has already reached its
    // end.
    if (done == bytes.size() && ::read(fd, &extra, 1) == 1)
        ++done;
    ::close(fd);
    bytes.resize(std::min(done, bytes.size()));
    if (done != expected)
        bytes.push_back(0); // a length that no longer matches the geometry
    return bytes;
}

struct LibraryDirectory {
    std::string name;
    std::vector<DirectoryEntry> entries;
};

// Parses the bytes as a disk that has no descriptor behind it, so nothing here can alter the file.
// The bytes are taken by value because the disk image keeps them.
Result<LibraryDirectory> read_directory(const std::filesystem::path& path, std::vector<std::uint8_t> bytes) {
    const auto& format =
        format_from_path(path).value_or(Format::D64) == Format::D81 ? DiskFormat::d81 : DiskFormat::d64;
    auto disk = TAMLORE_TRY(Disk::from_image(format, image::Image::from_bytes(std::move(bytes))));
    auto findings = TAMLORE_TRY(disk.validate());
    for (const auto& finding : findings) {
        // Sectors claimed more than once and failed scans make the image unusable; other kinds of
        // finding are tolerated.
        if (finding.kind == ValidationError::MultipleOccupancy || finding.kind == ValidationError::ScanError)
            return std::unexpected(IoError::invalid_data(finding.to_string()));
    }
    LibraryDirectory directory;
    // A disk without a name leaves the directory name empty and is not an error.
    if (const auto* name = disk.name())
        directory.name = display_petscii(*name);
    directory.entries = TAMLORE_TRY(disk.directory());
    return directory;
}

} // namespace
// Byte i of the table belongs to sector i in linear order, and 1 is the only value accepted, so
// even 0 is refused. In a D64 image, a 5 at index 357 is reported as a data checksum error at
// 18/0. The first bad sector ends the check.
std::expected<void, Error> validate_error_table(const std::filesystem::path& path, const ImageGeometry& geometry,
                                                std::span<const std::uint8_t> bytes) {
    if (!geometry.error_table)
        return {};
    auto table = bytes.subspan(geometry.sectors_end(), geometry.sector_count());
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        if (table[i] == 1)
            continue;
        auto at = geometry.location_of(i);
        return std::unexpected(
            Error::invalid_image(path, fmt::format("sector error code {} ({}) at {}/{}", table[i],
                                                   sector_error_text(table[i]), at.track, at.sector)));
    }
    return {};
}

// Tests a single byte, the link track of the header sector, which must name the header's own
// track. For D64 that is sector 357, byte 357 * 256 = 91392, which must be 18; for D81 it is
// sector 1560, byte 399360, which must be 40.
std::expected<void, Error> validate_formatted(const std::filesystem::path& path, const ImageGeometry& geometry,
                                              std::span<const std::uint8_t> bytes) {
    std::uint8_t header_track = geometry.format == Format::D81 ? 40 : 18;
    // Both header locations are constants inside their geometry, so value() cannot throw.
    auto index = geometry.sector_index(header_track, 0).value();
    if (bytes[index * 256] != header_track)
        return std::unexpected(Error::invalid_image(
            path, fmt::format("unformatted disk: the header at {}/0 does not link to the directory track {}",
                              header_track, header_track)));
    return {};
}

// Computes a file's length without copying its data, using the same link rules as
// ImageReader::read, so the size listed matches what a reader delivers. The caller must supply
// bytes covering every sector of the geometry, since only the location is checked.
Result<std::uint64_t> scan_chain(std::span<const std::uint8_t> bytes, const ImageGeometry& geometry, std::uint8_t track,
                                 std::uint8_t sector) {
    std::vector<std::uint8_t> visited(geometry.sector_count(), 0);
    std::uint64_t count = 0;
    while (true) {
        auto n = TAMLORE_TRY(geometry.sector_index(track, sector));
        // No sector is counted twice, which bounds the walk by the number of sectors on the disk.
        if (visited[n])
            return std::unexpected(IoError::invalid_data(fmt::format("sector chain loops at {}/{}", track, sector)));
        visited[n] = 1;
        std::uint8_t link_track = bytes[n * 256];
        std::uint8_t link_sector = bytes[n * 256 + 1];
        if (link_track != 0) {
            count += 254;
            track = link_track;
            sector = link_sector;
            continue;
        }
        if (link_sector == 0)
            return std::unexpected(
                IoError::invalid_data(fmt::format("invalid final-sector length at {}/{}", track, sector)));
        // The last link byte is the offset of the final data byte and data starts at 2, so it
        // stands for link_sector - 1 bytes. Two full sectors and a last value of 10 give 254 + 254
        // + 9 = 517.
        return count + link_sector - 1;
    }
}

std::expected<Image, Error> open_image(const std::filesystem::path& path) {
    auto format = TAMLORE_TRY(format_from_path(path));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::unexpected(io_error("cannot inspect disk image " + path_text(path), IoError::from_errno(errno)));
    // format_geometry knows only the size, so its errors arrive without a path and get one here.
    auto with_path = [&](Error error) {
        error.path = path;
        return std::unexpected(std::move(error));
    };
    auto geometry = format_geometry(format, static_cast<std::uint64_t>(info.st_size));
    if (!geometry)
        return with_path(geometry.error());
    auto bytes = read_file(path, static_cast<std::uint64_t>(info.st_size));
    if (!bytes)
        return std::unexpected(io_error("cannot open disk image " + path_text(path), bytes.error()));
    // The file may have changed between the inspection and the read; its bytes decide.
    if (bytes->size() != static_cast<std::uint64_t>(info.st_size)) {
        auto changed = format_geometry(format, bytes->size());
        if (!changed)
            return with_path(changed.error());
    }
    TAMLORE_TRY_VOID(validate_error_table(path, *geometry, *bytes));
    TAMLORE_TRY_VOID(validate_formatted(path, *geometry, *bytes));

    // Starts as an error so that the variable can be declared outside the try block and assigned
    // within it.
    Result<LibraryDirectory> directory = std::unexpected(IoError{});
    try {
        // Passes a copy, because the chain scans below still need the bytes.
        directory = read_directory(path, *bytes);
    } catch (const std::exception&) {
        return std::unexpected(Error::invalid_image(path, "the disk directory parser rejected malformed data"));
    }
    if (!directory)
        return std::unexpected(Error::invalid_image(path, directory.error().text));

    Image image{path, directory->name, {}, *geometry, format};
    std::set<std::string> seen;
    for (const auto& entry : directory->entries) {
        // Names are compared as raw bytes, before conversion for display. Image::reader and
        // geos_description take the first entry with a given raw name, so a duplicate would be
        // unreachable; one such name rejects the whole image.
        if (!seen.insert(std::string(entry.name.begin(), entry.name.end())).second)
            return std::unexpected(Error::invalid_image(path, "duplicate directory name " + escaped_bytes(entry.name)));
        ImageEntry item;
        item.raw_name = entry.name;
        item.name = display_petscii(Petscii::from_bytes(entry.name));
        item.host_name = host_name(item.name, entry.name);
        item.file_type = entry.file_type;
        item.block_count = entry.block_count;
        item.first_block = entry.first_block;
        item.closed = entry.closed;
        item.locked = entry.locked;
        item.linear = entry.scheme == Scheme::Linear;
        // Only linear files are plain sector chains, so other schemes are listed without a
        // computed size. A single broken chain fails the whole open, which means that files in a
        // returned image had walkable chains at this point.
        if (item.linear) {
            auto size = scan_chain(*bytes, *geometry, entry.first_block.track, entry.first_block.sector);
            if (!size)
                return std::unexpected(
                    Error::invalid_image(path, escaped_bytes(entry.name) + ": " + size.error().text));
            item.size = *size;
        }
        image.entries.push_back(std::move(item));
    }
    return image;
}

} // namespace disk::cbm
