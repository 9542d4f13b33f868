/*
 * Checks the values for a new disk image and creates the image in a local folder.
 * new_image_refusal judges the typed values without looking at the file system and names the field
 * at fault. LocalProvider::create_image resolves the target, refuses remote mounts and occupied
 * paths, then hands over to the Amiga or the CBM creator depending on the format. Neither calls
 * the other, but both use the same extension rule.
 */
#include <file_manager/amiga_image/amiga_create.hpp>
#include <core/try.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <core/debug_text.hpp>
#include <disk/cbm/build.hpp>
#include <disk/cbm/mutate.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <sys/stat.h>

namespace file_manager {
namespace {

// The extensions are lower case and have no dot. has_image_extension relies on both, since it
// lowers only the letters of the file name.
std::string_view extension_for(NewImageFormat format) {
    switch (format) {
    case NewImageFormat::D64:
        return "d64";
    case NewImageFormat::D81:
        return "d81";
    case NewImageFormat::Adf:
        return "adf";
    }
    return "";
}

// Only the part after the last dot counts: "game.D64" matches "d64", while "game.d64.bak" doesn't.
// A name that is nothing but an extension, such as ".d64", is refused because its dot is at
// position 0.
bool has_image_extension(const std::filesystem::path& path, std::string_view wanted) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    // Comparing lengths first keeps the loop below within the name. For "game.d64" the length is 8
    // - 4 - 1 = 3.
    if (dot == std::string::npos || dot == 0 || name.size() - dot - 1 != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        char c = name[dot + 1 + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        if (c != wanted[i]) {
            return false;
        }
    }
    return true;
}

// lstat doesn't follow links, so a dangling symlink counts as something. A failed lookup for
// whatever reason counts as nothing.
bool something_is_at(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

// Reports only the first problem, in the order file name, disk name, disk id. An empty result
// means that no check objected.
std::optional<NewImageRefusal> new_image_refusal(std::string_view file_name, NewImageFormat format,
                                                 std::string_view disk_name, std::string_view disk_id) {
    const std::string_view extension = extension_for(format);
    if (!has_image_extension(std::filesystem::path(std::string(file_name)), extension))
        return NewImageRefusal{NewImageField::FileName, fmt::format("The filename must end in '.{}'.", extension)};
    // The ADF branch returns before the id check, so disk_id is ignored for this format.
    if (format == NewImageFormat::Adf) {
        if (auto name = amiga_create::volume_name_bytes(disk_name); !name)
            return NewImageRefusal{NewImageField::DiskName, std::move(name).error()};
        return std::nullopt;
    }
    if (auto name = disk::cbm::checked_disk_name(disk_name); !name)
        return NewImageRefusal{NewImageField::DiskName, name.error().to_string()};
    if (auto id = disk::cbm::checked_disk_id(disk_id); !id)
        return NewImageRefusal{NewImageField::DiskId, id.error().to_string()};
    return std::nullopt;
}

// Doesn't run new_image_refusal: the disk name and id are judged by the creator that is called,
// and its errors are translated here. disk_id matters only for the CBM formats, ffs only for ADF.
Result<Entry> LocalProvider::create_image(const LocationId& location_id, std::string_view file_name,
                                          NewImageFormat format, std::string_view disk_name, std::string_view disk_id,
                                          bool ffs) const {
    auto target = TAMLORE_TRY(destination(location_id, file_name));
    auto kind = TAMLORE_TRY(location_kind(location_id));
    if (kind == LocationKind::RemoteMount) {
        return fail(ProviderErrorKind::Unsupported, "New disk images can only be created in a local folder.");
    }
    const std::string_view extension = extension_for(format);
    if (!has_image_extension(target, extension)) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("The filename must end in '.{}'.", extension));
    }
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        return fail(ProviderErrorKind::Conflict,
                    fmt::format("'{}' already exists; nothing was overwritten.", core::path_text(target)));
    }
    // Only ENOENT shows that the path is free. Another error, such as a folder that can't be
    // searched, leaves that unknown and is passed on instead of risking a create.
    if (errno != ENOENT) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    if (format == NewImageFormat::Adf) {
        auto made = amiga_create::create_image(target, disk_name, ffs);
        if (!made) {
            using K = amiga_create::CreateError::Kind;
            // The target is looked at again because something may have appeared there since the
            // check above. That finding outranks the creator's own error kind. Without it, Failed
            // becomes Other and the remaining kinds are blamed on the input.
            const ProviderErrorKind failure_kind = something_is_at(target)          ? ProviderErrorKind::Conflict
                                                   : made.error().kind == K::Failed ? ProviderErrorKind::Other
                                                                                    : ProviderErrorKind::InvalidInput;
            return fail(failure_kind, std::move(made.error().text));
        }
    } else {
        auto made = disk::cbm::mutate::create_image(format == NewImageFormat::D64 ? disk::cbm::Format::D64
                                                                                  : disk::cbm::Format::D81,
                                                    disk_name, disk_id, target);
        if (!made) {
            using K = disk::cbm::Error::Kind;
            const auto service_kind = made.error().kind;
            // An invalid disk name or id is the only failure reported as bad input here.
            const ProviderErrorKind failure_kind =
                service_kind == K::InvalidDiskName || service_kind == K::InvalidDiskId ? ProviderErrorKind::InvalidInput
                : service_kind == K::Failed                                            ? ProviderErrorKind::Conflict
                                                                                       : ProviderErrorKind::Other;
            return fail(failure_kind, made.error().to_string());
        }
    }
    return entry(location_id, target);
}

} // namespace file_manager
