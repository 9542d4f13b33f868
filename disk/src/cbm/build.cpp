/*
 * Validates a disk description, builds a complete D64 or D81 image from host files and publishes
 * it at a destination path. Names and ids are trimmed and converted to PETSCII first, and every
 * source is checked before the file system is touched. The image is then formatted in memory,
 * filled file by file through FreshFiles, written to a staging file in the destination folder and
 * finally published. An error at any step returns at once, so publishing is reached only after all
 * content has been written.
 */
#include <cerrno>
#include <core/try.hpp>
#include <core/unique_fd.hpp>
#include "fresh_files.hpp"

#include <disk/cbm/build.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/names.hpp>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace disk::cbm {
namespace {

constexpr std::size_t copy_buffer_size = 16384;

// Matches one white-space character at the front of UTF-8 text. The length is set only when the
// result is true, and tells the caller how many bytes to remove.
bool white_space_at_start(std::string_view text, std::size_t& length) {
    static constexpr std::string_view multi[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                                 "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    if (text.empty())
        return false;
    char c = text[0];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        length = 1;
        return true;
    }
    for (auto space : multi)
        if (text.starts_with(space))
            return length = space.size(), true;
    // The third byte is compared as unsigned because plain char may be signed, in which case 0x80
    // and above would be negative and fail the lower bound.
    if (text.size() >= 3 && text.starts_with("\xE2\x80") && static_cast<unsigned char>(text[2]) >= 0x80 &&
        static_cast<unsigned char>(text[2]) <= 0x8A)
        return length = 3, true;
    return false;
}

bool white_space_at_end(std::string_view text, std::size_t& length) {
    for (std::size_t size = 1; size <= std::min<std::size_t>(3, text.size()); ++size) {
        std::size_t found = 0;
        // The match must cover the whole suffix. In "a b" the two-byte suffix " b" starts with a
        // space, but only one byte matches, so it does not count as trailing white space.
        if (white_space_at_start(text.substr(text.size() - size), found) && found == size)
            return length = size, true;
    }
    return false;
}

// stat follows symbolic links, so a link to a regular file is accepted. A path that cannot be
// inspected counts as no file.
bool is_host_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// Length is measured on the trimmed input, in bytes and before conversion, so surrounding spaces
// do not use up the limit of 16.
std::expected<Petscii, Error> checked_disk_name(std::string_view typed) {
    auto name = trim_white_space(typed);
    Error error{.kind = Error::InvalidDiskName};
    if (name.empty())
        error.reason = "enter a name";
    else if (name.size() > 16)
        error.reason = "at most 16 PETSCII bytes";
    else if (auto petscii = portable_petscii(name))
        return *petscii;
    else
        error.reason = "contains a character CBM DOS cannot represent portably";
    return std::unexpected(error);
}

std::expected<Id, Error> checked_disk_id(std::string_view typed) {
    auto id = trim_white_space(typed);
    Error error{.kind = Error::InvalidDiskId};
    if (id.size() != 2)
        error.reason = "enter exactly two PETSCII characters";
    else if (auto petscii = portable_petscii(id))
        return Id::from_bytes(petscii->bytes());
    else
        error.reason = "contains a character CBM DOS cannot represent portably";
    return std::unexpected(error);
}

// Removes whole characters, so a multi-byte space is never cut in half. Text made only of white
// space ends up empty, which stops both loops. The result is a view into the caller's text and
// must not outlive it.
std::string_view trim_white_space(std::string_view text) {
    std::size_t length = 0;
    while (white_space_at_start(text, length))
        text.remove_prefix(length);
    while (white_space_at_end(text, length))
        text.remove_suffix(length);
    return text;
}

// The order of the tests decides which reason is reported: a name that is too long and also
// contains a slash is refused for the slash.
std::expected<Petscii, Error> encoded_name(std::string_view text) {
    auto name = std::string(trim_white_space(text));
    if (name.empty())
        return std::unexpected(Error::invalid_file_name("enter a name", name));
    if (name.find_first_of("/\\") != std::string::npos)
        return std::unexpected(Error::invalid_file_name("D64/D81 images have no folders", name));
    if (name.size() > 16)
        return std::unexpected(Error::invalid_file_name("at most 16 PETSCII bytes", name));
    auto petscii = portable_petscii(name);
    if (!petscii)
        return std::unexpected(
            Error::invalid_file_name("contains a character CBM DOS cannot represent portably", name));
    return *petscii;
}

std::expected<std::vector<std::uint8_t>, Error> encode_name(std::string_view text) {
    auto name = TAMLORE_TRY(encoded_name(text));
    return name.bytes();
}

std::expected<BuildSummary, Error> build_and_publish(const BuildSpec& spec, const std::filesystem::path& destination,
                                                     Replace replace) {
    auto disk_name = TAMLORE_TRY(checked_disk_name(spec.name));
    auto id = TAMLORE_TRY(checked_disk_id(spec.id));
    std::vector<Petscii> names;
    // Duplicates are detected on the encoded bytes, since those are what the disk directory
    // stores. Two different spellings that encode alike therefore collide.
    std::set<std::string> seen;
    for (const auto& file : spec.files) {
        if (!is_host_file(file.source))
            return std::unexpected(Error::source_not_file(file.source));
        auto name = TAMLORE_TRY(encoded_name(file.name));
        if (!seen.insert(std::string(name.bytes().begin(), name.bytes().end())).second)
            return std::unexpected(Error::duplicate(file.name));
        // One name is added per file, so names and spec.files share the same index in the copy
        // loop below.
        names.push_back(name);
    }

    auto folder = destination.parent_path();
    // A bare file name such as "disk.d64" has an empty parent path, which stands for the current
    // directory.
    if (folder.empty())
        folder = ".";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        return std::unexpected(io_error("cannot create image directory", IoError::from_errno(made.value())));
    std::string suffix = ".";
    suffix += extension(spec.format);
    // Staging in the destination's own folder keeps the unfinished image next to the place where
    // it will be published.
    auto staging = staging_file(folder, staging_prefix, suffix);
    if (!staging)
        return std::unexpected(io_error("cannot create temporary disk image", staging.error()));

    // The image sizes are whole numbers of 256-byte sectors: 683 for D64 gives 174848, and 3200
    // for D81 gives 819200. The byte count of the sources starts at zero and grows in the loop.
    BuildSummary summary{destination, spec.files.size(), 0, spec.format == Format::D64 ? 174848u : 819200u};
    // The image is built in memory and written to the staging file once, whole, so that every byte
    // is written once and only a complete image is ever published.
    const auto& geometry = spec.format == Format::D64 ? Geometry::d64_35 : Geometry::d81;
    auto blank = image::Image::in_memory(std::vector<std::uint8_t>(geometry.size()));
    auto disk = spec.format == Format::D64 ? D64::from_image(std::move(blank)) : D81::from_image(std::move(blank));
    if (!disk)
        return std::unexpected(
            io_error(std::string("cannot create ") + std::string(label(spec.format)) + " image", disk.error()));
    {
        // Formatting has to come before FreshFiles is set up on the disk, because the blank image
        // holds only zero bytes.
        if (auto formatted = disk->write_format(disk_name, id); !formatted)
            return std::unexpected(io_error("cannot format disk image", formatted.error()));
        auto files = FreshFiles::on(*disk);
        if (!files)
            return std::unexpected(io_error("cannot format disk image", files.error()));
        std::vector<std::uint8_t> buffer(copy_buffer_size);
        for (std::size_t i = 0; i < spec.files.size(); ++i) {
            const auto& file = spec.files[i];
            auto shown = debug_quoted(file.name);
            int fd = ::open(file.source.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return std::unexpected(
                    io_error("cannot read distribution source " + path_text(file.source), IoError::from_errno(errno)));
            core::UniqueFd closer(fd);
            struct stat info {};
            if (::fstat(fd, &info) != 0)
                return std::unexpected(io_error("cannot inspect distribution source", IoError::from_errno(errno)));
            auto size = static_cast<std::uint64_t>(info.st_size);
            // The sum stops at UINT64_MAX instead of wrapping around. It adds the size reported by
            // fstat, not the number of bytes read later.
            summary.bytes = summary.bytes > UINT64_MAX - size ? UINT64_MAX : summary.bytes + size;
            if (auto begun = files->begin(names[i].bytes(), directory_type_of(file.file_type)); !begun)
                return std::unexpected(io_error("cannot create disk file " + shown, begun.error()));
            while (true) {
                ssize_t got = ::read(fd, buffer.data(), buffer.size());
                // A signal can interrupt the read before it delivers data; that is no failure, so
                // the read is repeated.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return std::unexpected(io_error("cannot write disk file " + shown, IoError::from_errno(errno)));
                if (got == 0)
                    break;
                auto written = files->write(std::span(buffer).first(static_cast<std::size_t>(got)));
                if (!written)
                    return std::unexpected(io_error("cannot write disk file " + shown, written.error()));
            }
            // The map is written once, with the last file.
            auto finished = files->finish();
            // With three files, only the pass with i equal to 2 closes. A failed finish skips the
            // close and keeps its own error for the test below.
            if (finished && i + 1 == spec.files.size())
                finished = files->close();
            if (!finished)
                return std::unexpected(io_error("cannot finish disk file " + shown, finished.error()));
        }
    }
    if (auto written = staging->write(disk->blocks()->image_bytes()); !written)
        return std::unexpected(io_error("cannot write disk image", written.error()));
    if (auto published = staging->publish(destination, replace); !published) {
        // When replacing is not allowed, an existing destination is an expected outcome and gets a
        // plain message instead of a general I/O error.
        if (replace == Replace::No && published.error().kind == ErrorKind::AlreadyExists)
            return std::unexpected(
                Error::failed("cannot create disk image " + path_text(destination), "the file already exists"));
        return std::unexpected(io_error("cannot publish disk image " + path_text(destination), published.error()));
    }
    return summary;
}

std::expected<BuildSummary, Error> build_atomic(const BuildSpec& spec, const std::filesystem::path& destination) {
    return build_and_publish(spec, destination, Replace::Yes);
}

} // namespace disk::cbm
