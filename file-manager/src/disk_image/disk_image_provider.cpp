/*
 * Presents a CBM disk image as a flat folder of files. A location's opaque value is the absolute
 * path of the image, and an entry's is its raw disk name in hex. The provider keeps no image open
 * between calls: each operation checks that the identity belongs to it, then opens or changes the
 * image through that path. Errors from the disk library are translated into ProviderError on the
 * way out. Operations that need folders or a trash are refused.
 */
#include <file_manager/disk_image/disk_image_provider.hpp>
#include <core/try.hpp>
#include <file_manager/sources/local_provider.hpp>

#include "image_sink.hpp"
#include "sources/ascii.hpp"

#include <core/utf8.hpp>
#include <disk/cbm/build.hpp>
#include <disk/cbm/mutate.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace file_manager {
namespace {

constexpr std::string_view foreign_image_message = "Disk-image location belongs to a different provider";

// The phrase completes the sentence "A disk image cannot ...", so it must start with a verb and
// have no full stop.
std::unexpected<ProviderError> image_refuse(std::string_view phrase) {
    return fail(ProviderErrorKind::Unsupported, fmt::format("A disk image cannot {}.", phrase));
}

std::unexpected<ProviderError> image_name_not_text() {
    return fail(ProviderErrorKind::InvalidInput, "A disk-image name must be text CBM DOS can encode.");
}

// Adapts the disk library's reader to ByteReader. It owns that reader, so the caller can keep it
// after open_read has returned.
class ImageEntryReader final : public ByteReader {
  public:
    explicit ImageEntryReader(disk::cbm::ImageReader reader) : reader_(std::move(reader)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        auto got = reader_.read(buffer);
        if (!got) {
            // There is no errno to pass on; 0 maps to the kind Other and the text is kept.
            return std::unexpected(disk_image::io_error(0, got.error().text));
        }
        return *got;
    }

  private:
    disk::cbm::ImageReader reader_;
};

} // namespace

namespace disk_image {

// The identity comes from the raw name, not the display name, so bytes that do not convert cleanly
// to text still lead back to the same file.
Entry image_entry(const LocationId& location, const disk::cbm::ImageEntry& entry) {
    return Entry{
        .size = entry.size,
        .id = EntryId{location, encode_hex(entry.raw_name)},
        .name = entry.name,
        .host_name = entry.host_name,
        .type_label = entry.type_label(),
        .permissions = std::nullopt,
        .modified = std::nullopt,
        .hidden = false,
        .kind = EntryKind::File,
    };
}

// Maps the library's error kinds to the provider's; those without a match become Other. The full
// text is kept in every case.
ProviderError disk_error(const disk::cbm::Error& error) {
    using K = disk::cbm::Error::Kind;
    ProviderErrorKind kind = ProviderErrorKind::Other;
    switch (error.kind) {
    case K::UnsupportedFormat:
    case K::NotStreamable:
        kind = ProviderErrorKind::Unsupported;
        break;
    case K::InvalidImage:
        kind = ProviderErrorKind::InvalidInput;
        break;
    case K::FileMissing:
        kind = ProviderErrorKind::NotFound;
        break;
    case K::Io:
        // The I/O detail may be absent, so it is tested before use. Other I/O failures keep the
        // kind Other.
        if (error.io && error.io->kind == disk::cbm::ErrorKind::NotFound) {
            kind = ProviderErrorKind::NotFound;
        } else if (error.io && error.io->kind == disk::cbm::ErrorKind::PermissionDenied) {
            kind = ProviderErrorKind::PermissionDenied;
        }
        break;
    default:
        break;
    }
    return ProviderError{kind, error.to_string()};
}

// Classifies by errno value: ENOENT becomes NotFound, EACCES and EPERM become PermissionDenied,
// and anything else, 0 included, becomes Other.
ProviderError io_error(int errno_value, std::string text) {
    ProviderErrorKind kind = ProviderErrorKind::Other;
    if (errno_value == ENOENT) {
        kind = ProviderErrorKind::NotFound;
    } else if (errno_value == EACCES || errno_value == EPERM) {
        kind = ProviderErrorKind::PermissionDenied;
    }
    return ProviderError{kind, std::move(text)};
}

} // namespace disk_image

Result<Location> DiskImageProvider::location(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::unexpected(disk_image::io_error(0, "cannot make an empty path absolute"));
    }
    // The path goes into the identity, so it is made absolute to stay independent of the working
    // directory.
    auto absolute = TAMLORE_TRY(absolute_path(path));
    // Opened only to prove that the file is a readable image; the location itself needs nothing
    // from its contents.
    auto image = disk::cbm::open_image(absolute);
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    const std::string file_name = absolute.filename().native();
    // The identity keeps the path's native bytes. Only the name and display path go through the
    // lossy conversion, so they must not be used to find the file again.
    return Location{
        .id = LocationId{ProviderId::make(cbm_image_provider_id), absolute.native()},
        .name = core::utf8::to_lossy(file_name.empty() ? absolute.native() : file_name),
        .display_path = core::utf8::to_lossy(absolute.native()),
        .capabilities = {Capability::Browse, Capability::Read, Capability::Write, Capability::Rename,
                         Capability::CopyInto, Capability::MoveInto, Capability::DeletePermanently},
        .kind = LocationKind::DiskImage,
    };
}

// Turns an entry identity into the image path and raw name that the disk library needs. It does
// not open the image, so a well-formed identity can still name a file that is gone; the operation
// that follows reports that.
Result<std::pair<std::filesystem::path, std::vector<std::uint8_t>>>
DiskImageProvider::checked_entry(const EntryId& entry) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry, foreign_image_message));
    auto raw = core::utf8::is_valid(entry.opaque) ? disk_image::decode_hex(entry.opaque) : std::nullopt;
    if (!raw) {
        return fail(ProviderErrorKind::InvalidInput, "Invalid disk-image entry identity");
    }
    return std::pair{std::filesystem::path(entry.location.opaque), std::move(*raw)};
}

Result<Location> DiskImageProvider::describe_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id, foreign_image_message));
    // Builds the location afresh, so an image that was removed or damaged since is reported as an
    // error.
    return location(std::filesystem::path(location_id.opaque));
}

Result<std::vector<Entry>> DiskImageProvider::list(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id, foreign_image_message));
    // Read again on each call, so the list reflects the image as it is on disk now.
    auto image = disk::cbm::open_image(std::filesystem::path(location_id.opaque));
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    std::vector<Entry> entries;
    entries.reserve(image->entries.size());
    for (const auto& item : image->entries) {
        entries.push_back(disk_image::image_entry(location_id, item));
    }
    return entries;
}

Result<Location> DiskImageProvider::child_location(const EntryId&) const {
    return image_refuse("browse a disk file as a folder");
}

Result<Location> DiskImageProvider::open_location(const EntryId&) const {
    return image_refuse("browse a disk file as a folder");
}

Result<std::optional<Location>> DiskImageProvider::parent_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id, foreign_image_message));
    const std::filesystem::path path(location_id.opaque);
    // The root directory has no relative part and a bare file name has no parent; both give an
    // empty optional rather than an error.
    if (!path.has_relative_path() || path.parent_path().empty()) {
        return std::optional<Location>();
    }
    // The folder around the image belongs to the local file system, so leaving the image switches
    // providers.
    auto parent = TAMLORE_TRY(LocalProvider::location(path.parent_path()));
    return std::optional(parent);
}

Result<Entry> DiskImageProvider::create_directory(const LocationId&, std::string_view) const {
    return image_refuse("create a directory");
}

Result<Entry> DiskImageProvider::create_file(const LocationId&, std::string_view) const {
    return image_refuse("create a file");
}

Result<Entry> DiskImageProvider::rename(const EntryId& entry, std::string_view new_name) const {
    auto checked = TAMLORE_TRY(checked_entry(entry));
    if (!core::utf8::is_valid(new_name)) {
        return image_name_not_text();
    }
    // Everything from the first dot on is cut, so "NEW.PRG" renames to "NEW". Without a dot, find
    // returns npos and the whole name is used.
    const std::string cbm_name(new_name.substr(0, new_name.find('.')));
    auto image = disk::cbm::mutate::apply(checked.first, disk::cbm::mutate::Rename{checked.second, cbm_name});
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    // The raw name is part of the identity, so the old EntryId no longer fits after a rename. The
    // new entry is looked up in the image that apply returned, ignoring ASCII case.
    for (const auto& item : image->entries) {
        if (ascii_iequal(item.name, cbm_name)) {
            return disk_image::image_entry(entry.location, item);
        }
    }
    return fail(ProviderErrorKind::Other, fmt::format("'{}' is not in the image after renaming.", cbm_name));
}

Result<DeleteOutcome> DiskImageProvider::remove(const EntryId& entry, bool permanent, bool) const {
    // Checked before the identity, so a request for the trash never touches the image.
    if (!permanent) {
        return image_refuse("move a file to the trash; delete it permanently instead");
    }
    auto checked = TAMLORE_TRY(checked_entry(entry));
    auto image = disk::cbm::mutate::apply(checked.first, disk::cbm::mutate::Delete{checked.second});
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    return DeleteOutcome::DeletedPermanently;
}

Result<std::unique_ptr<ByteReader>> DiskImageProvider::open_read(const EntryId& entry) const {
    auto checked = TAMLORE_TRY(checked_entry(entry));
    auto image = disk::cbm::open_image(checked.first);
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    // Found by raw name; a file deleted since the listing is reported here.
    auto reader = image->reader(checked.second);
    if (!reader) {
        return std::unexpected(disk_image::disk_error(reader.error()));
    }
    return std::make_unique<ImageEntryReader>(std::move(*reader));
}

// An empty optional inside a successful result means there is no description, which differs from a
// failure to read the image.
Result<std::optional<std::string>> DiskImageProvider::geos_description(const EntryId& entry) const {
    auto checked = TAMLORE_TRY(checked_entry(entry));
    auto image = disk::cbm::open_image(checked.first);
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    auto described = image->geos_description(checked.second);
    if (!described) {
        return std::unexpected(disk_image::disk_error(described.error()));
    }
    return std::move(*described);
}

// Settles everything that can be refused before the sink is made: provider, text, file type, image
// and name clash.
Result<ExclusiveFile> DiskImageProvider::create_file_exclusive(const LocationId& location_id,
                                                               std::string_view name) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id, foreign_image_message));
    if (!core::utf8::is_valid(name)) {
        return image_name_not_text();
    }
    const auto split = disk_image::split_import(name);
    // The file type has to come from the name here, as the call has no other argument for it.
    if (!split.file_type) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("'{}' does not name a CBM file type. Choose PRG, SEQ or USR, or give the name a "
                                ".prg, .seq or .usr extension.",
                                name));
    }
    const std::filesystem::path image_path(location_id.opaque);
    auto image = disk::cbm::open_image(image_path);
    if (!image) {
        return std::unexpected(disk_image::disk_error(image.error()));
    }
    auto encoded = disk::cbm::encode_name(split.name);
    if (!encoded) {
        return std::unexpected(disk_image::disk_error(encoded.error()));
    }
    for (const auto& item : image->entries) {
        // Compares the encoded bytes as stored on the disk. The type plays no part, so "game.seq"
        // conflicts with an existing "game" of type PRG.
        if (item.raw_name == *encoded) {
            return fail(ProviderErrorKind::Conflict, fmt::format("'{}' already exists in the image.", item.name));
        }
    }
    auto sink = TAMLORE_TRY(make_image_sink(image_path, split.name, *split.file_type));
    // The identity is built from the same encoding as the clash check, in the form list gives for
    // a file with that raw name.
    return ExclusiveFile{EntryId{location_id, disk_image::encode_hex(*encoded)}, std::move(sink)};
}

Result<Entry> DiskImageProvider::move_within(const EntryId&, const LocationId&, std::string_view) const {
    return image_refuse("move a file inside itself; it has no folders");
}

} // namespace file_manager
