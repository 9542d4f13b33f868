#include <cerrno>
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

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

std::optional<std::string> three_letter_extension(const std::filesystem::path& path) {
    auto ext = path.filename().extension().string();
    if (ext.size() != 4)
        return std::nullopt;
    for (char c : ext)
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    return lower(ext.substr(1));
}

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

std::uint8_t d64_sectors(unsigned track) {
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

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

Result<LibraryDirectory> read_directory(const std::filesystem::path& path, std::vector<std::uint8_t> bytes) {
    const auto& format =
        format_from_path(path).value_or(Format::D64) == Format::D81 ? DiskFormat::d81 : DiskFormat::d64;
    auto disk = Disk::from_image(format, image::Image::from_bytes(std::move(bytes)));
    if (!disk)
        return std::unexpected(disk.error());
    auto findings = disk->validate();
    if (!findings)
        return std::unexpected(findings.error());
    for (const auto& finding : *findings) {
        if (finding.kind == ValidationError::MultipleOccupancy || finding.kind == ValidationError::ScanError)
            return std::unexpected(IoError::invalid_data(finding.to_string()));
    }
    LibraryDirectory directory;
    if (const auto* name = disk->name())
        directory.name = display_petscii(*name);
    auto entries = disk->directory();
    if (!entries)
        return std::unexpected(entries.error());
    directory.entries = std::move(*entries);
    return directory;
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
    return tracks == 40 ? 768 : 683;
}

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
    if (track <= 17)
        return (track - 1u) * 21 + sector;
    if (track <= 24)
        return 357 + (track - 18u) * 19 + sector;
    if (track <= 30)
        return 490 + (track - 25u) * 18 + sector;
    return 598 + (track - 31u) * 17 + sector;
}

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
    return std::unexpected(Error::invalid_image(
        {}, fmt::format("{} bytes is not a supported {} geometry", size, label(format))));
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

std::string ImageEntry::type_label() const {
    static constexpr std::string_view labels[] = {"DEL", "SEQ", "PRG", "USR", "REL", "UNK"};
    std::string out = closed ? "" : "*";
    out += labels[file_type.kind];
    if (locked)
        out += " <";
    return out;
}

std::expected<void, Error> validate_error_table(const std::filesystem::path& path,
                                                const ImageGeometry& geometry,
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

std::expected<void, Error> validate_formatted(const std::filesystem::path& path,
                                              const ImageGeometry& geometry,
                                              std::span<const std::uint8_t> bytes) {
    std::uint8_t header_track = geometry.format == Format::D81 ? 40 : 18;
    auto index = geometry.sector_index(header_track, 0).value();
    if (bytes[index * 256] != header_track)
        return std::unexpected(Error::invalid_image(
            path, fmt::format("unformatted disk: the header at {}/0 does not link to the directory track {}",
                              header_track, header_track)));
    return {};
}

Result<std::uint64_t> scan_chain(std::span<const std::uint8_t> bytes, const ImageGeometry& geometry,
                                 std::uint8_t track, std::uint8_t sector) {
    std::vector<std::uint8_t> visited(geometry.sector_count(), 0);
    std::uint64_t count = 0;
    while (true) {
        auto n = geometry.sector_index(track, sector);
        if (!n)
            return std::unexpected(n.error());
        if (visited[*n])
            return std::unexpected(
                IoError::invalid_data(fmt::format("sector chain loops at {}/{}", track, sector)));
        visited[*n] = 1;
        std::uint8_t link_track = bytes[*n * 256];
        std::uint8_t link_sector = bytes[*n * 256 + 1];
        if (link_track != 0) {
            count += 254;
            track = link_track;
            sector = link_sector;
            continue;
        }
        if (link_sector == 0)
            return std::unexpected(
                IoError::invalid_data(fmt::format("invalid final-sector length at {}/{}", track, sector)));
        return count + link_sector - 1;
    }
}

std::expected<Image, Error> open_image(const std::filesystem::path& path) {
    auto format = format_from_path(path);
    if (!format)
        return std::unexpected(format.error());
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::unexpected(
            io_error("cannot inspect disk image " + path_text(path), IoError::from_errno(errno)));
    auto with_path = [&](Error error) {
        error.path = path;
        return std::unexpected(std::move(error));
    };
    auto geometry = format_geometry(*format, static_cast<std::uint64_t>(info.st_size));
    if (!geometry)
        return with_path(geometry.error());
    auto bytes = read_file(path, static_cast<std::uint64_t>(info.st_size));
    if (!bytes)
        return std::unexpected(io_error("cannot open disk image " + path_text(path), bytes.error()));
    // The file may have changed between the inspection and the read; its bytes decide.
    if (bytes->size() != static_cast<std::uint64_t>(info.st_size)) {
        auto changed = format_geometry(*format, bytes->size());
        if (!changed)
            return with_path(changed.error());
    }
    if (auto checked = validate_error_table(path, *geometry, *bytes); !checked)
        return std::unexpected(checked.error());
    if (auto checked = validate_formatted(path, *geometry, *bytes); !checked)
        return std::unexpected(checked.error());

    Result<LibraryDirectory> directory = std::unexpected(IoError{});
    try {
        directory = read_directory(path, *bytes);
    } catch (const std::exception&) {
        return std::unexpected(
            Error::invalid_image(path, "the disk directory parser rejected malformed data"));
    }
    if (!directory)
        return std::unexpected(Error::invalid_image(path, directory.error().text));

    Image image{path, directory->name, {}, *geometry, *format};
    std::set<std::vector<std::uint8_t>> seen;
    for (const auto& entry : directory->entries) {
        if (!seen.insert(entry.name).second)
            return std::unexpected(
                Error::invalid_image(path, "duplicate directory name " + escaped_bytes(entry.name)));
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

std::expected<ImageReader, Error> Image::reader(std::span<const std::uint8_t> raw_name) const {
    const ImageEntry* found = nullptr;
    for (const auto& entry : entries) {
        if (std::ranges::equal(entry.raw_name, raw_name)) {
            found = &entry;
            break;
        }
    }
    if (!found)
        return std::unexpected(Error::file_missing({raw_name.begin(), raw_name.end()}));
    if (!found->linear) {
        Error error{.kind = Error::NotStreamable};
        error.name = found->name;
        error.kind_text = found->type_label().substr(found->closed ? 0 : 1, 3);
        return std::unexpected(error);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            io_error("cannot open disk image " + path_text(path), IoError::from_errno(errno)));
    if (auto index = geometry.sector_index(found->first_block.track, found->first_block.sector); !index) {
        ::close(fd);
        return std::unexpected(io_error("invalid first file sector", index.error()));
    }
    return ImageReader(fd, geometry, found->first_block);
}

ImageReader::ImageReader(int fd, ImageGeometry geometry, block::Location first)
    : fd_(fd), geometry_(geometry), visited_(geometry.sector_count(), 0), next_(first) {}

Result<std::size_t> ImageReader::read(std::span<std::uint8_t> buffer) {
    std::size_t copied = 0;
    while (copied < buffer.size()) {
        if (cursor_ == end_) {
            if (!next_)
                break;
            auto location = *next_;
            next_.reset();
            auto n = geometry_.sector_index(location.track, location.sector);
            if (!n)
                return std::unexpected(n.error());
            if (visited_[*n])
                return std::unexpected(IoError::invalid_data(
                    fmt::format("sector chain loops at {}/{}", location.track, location.sector)));
            visited_[*n] = 1;
            std::size_t done = 0;
            while (done < 256) {
                ssize_t got = ::pread(fd_.get(), block_ + done, 256 - done,
                                      static_cast<off_t>(std::uint64_t{*n} * 256 + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return std::unexpected(IoError::from_errno(errno));
                if (got == 0)
                    return std::unexpected(IoError::invalid_data("the disk image ended inside a sector"));
                done += static_cast<std::size_t>(got);
            }
            cursor_ = 2;
            if (block_[0] != 0) {
                end_ = 256;
                next_ = block::Location{block_[0], block_[1]};
            } else {
                if (block_[1] == 0)
                    return std::unexpected(IoError::invalid_data(fmt::format(
                        "invalid final-sector length at {}/{}", location.track, location.sector)));
                end_ = block_[1] + 1u;
            }
        }
        auto count = std::min(buffer.size() - copied, end_ - cursor_);
        std::copy_n(block_ + cursor_, count, buffer.begin() + static_cast<std::ptrdiff_t>(copied));
        cursor_ += count;
        copied += count;
    }
    return copied;
}

Result<std::vector<std::uint8_t>> ImageReader::read_all() {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    while (true) {
        auto got = read(buffer);
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            return out;
        out.insert(out.end(), buffer, buffer + *got);
    }
}

} // namespace disk::cbm
