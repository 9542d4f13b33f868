/*
 * Turns ids into paths and back, maps system errors to provider errors, and checks names and paths
 * before the disk is touched. An id carries the path's native bytes unchanged, so `path_of` undoes
 * `local_location_id`; lossy UTF-8 text goes only into what is shown. `location` goes through
 * `absolute_path` and the mount lookup before `location_unchecked` fills in the result, and
 * `destination` goes through `validate_name` before it joins a name to a folder. No state is kept
 * here, so each answer holds only for the moment of the call.
 */
#include <file_manager/sources/local_provider.hpp>
#include <core/try.hpp>
#include <file_manager/sources/mounts.hpp>

#include "local_entry.hpp"
#include "sources/ascii.hpp"

#include <core/debug_text.hpp>
#include <core/platform/rename.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace file_manager {
namespace {

// A path without a last component, such as "/", has an empty file name; the whole path then stands
// in, so the root is shown as "/".
std::string lossy_file_name(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    return core::utf8::to_lossy(name.empty() ? path.native() : name);
}

// The text after the last dot of the file name; a name whose only dot leads has none.
std::optional<std::string> local_extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz" and ".d64" gives nothing. ".." needs its own test because its last dot
    // is at index 1, not 0.
    if (dot == std::string::npos || dot == 0 || name == "..") {
        return std::nullopt;
    }
    // A name that ends in its dot, such as "disk.", gives an empty extension rather than none.
    return name.substr(dot + 1);
}

// The code decides the kind, while the mount lookup's own message replaces the generic system
// text.
ProviderError mount_provider_error(const mounts::MountError& error) {
    ProviderError mapped = provider_error(error.code);
    mapped.message = error.message;
    return mapped;
}

} // namespace

// Judged by the name alone, in either letter case: "GAME.D64" passes without a look at the disk,
// and so would a folder of that name.
bool is_cbm_image_path(const std::filesystem::path& path) {
    const auto extension = local_extension_of(path);
    return extension && (ascii_iequal(*extension, "d64") || ascii_iequal(*extension, "d81"));
}

namespace amiga_disk {
bool supports_path(const std::filesystem::path& path) {
    const auto extension = local_extension_of(path);
    if (!extension || extension->empty() || !core::utf8::is_valid(*extension)) {
        return false;
    }
    return ascii_iequal(*extension, "adf") || ascii_iequal(*extension, "hdf") || ascii_iequal(*extension, "hardfile");
}
} // namespace amiga_disk

// The bytes are stored as they are, so a path that is not valid UTF-8 still opens after the round
// trip through an id.
LocationId local_location_id(const std::filesystem::path& path) {
    return LocationId{ProviderId::make(local_provider_id), path.native()};
}

std::filesystem::path path_of(const LocationId& location) {
    return std::filesystem::path(location.opaque);
}
std::filesystem::path path_of(const EntryId& entry) {
    return std::filesystem::path(entry.opaque);
}

// The generic category is one of the two whose numbers the mapping below reads as errno values.
ProviderError provider_error_from_errno(int code) {
    return provider_error({code, std::generic_category()});
}

ProviderError provider_error(std::error_code code) {
    ProviderErrorKind kind = ProviderErrorKind::Other;
    // The same number means something else in another category, so those errors stay `Other` and
    // keep only their message.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case ENOENT:
            kind = ProviderErrorKind::NotFound;
            break;
        case EACCES:
        case EPERM:
            kind = ProviderErrorKind::PermissionDenied;
            break;
        case EEXIST:
            kind = ProviderErrorKind::Conflict;
            break;
        case EINVAL:
            kind = ProviderErrorKind::InvalidInput;
            break;
        case EXDEV:
            kind = ProviderErrorKind::CrossDevice;
            break;
        case EINTR:
            kind = ProviderErrorKind::Interrupted;
            break;
        default:
            break;
        }
    }
    return ProviderError{kind, code.message()};
}

Result<std::string> validate_name(std::string_view name) {
    const auto refuse = [] {
        return fail(ProviderErrorKind::InvalidInput, "Name must be one non-empty path component");
    };
    // The split below drops empty parts, so without the test for a leading slash "/a" would pass
    // as "a". A NUL would cut the name short in system calls that take C strings.
    if (name.empty() || name.find('\0') != std::string_view::npos || name.front() == '/') {
        return refuse();
    }
    // Read as a path: trailing separators and inner "." parts are no components, a leading "." is.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    bool first = true;
    while (start <= name.size()) {
        // Without a further slash `find` gives npos; capping it at the size makes the next start
        // size + 1, which ends the loop, where npos + 1 would wrap to 0 and never end.
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && (part != "." || first)) {
            parts.push_back(part);
        }
        first = false;
        start = end + 1;
    }
    // "a/" and "a/." both leave the one part "a"; "./a" leaves two parts and is refused, as is
    // "a/b". A lone "." or ".." would name the folder itself or its parent.
    if (parts.size() != 1 || parts[0] == "." || parts[0] == "..") {
        return refuse();
    }
    // The plain component alone becomes the path, never the separators around it.
    return std::string(parts[0]);
}

Status rename_without_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The calls below take C strings, which end at the first NUL, so such a path would silently
    // act on a shorter one.
    for (const auto* path : {&from, &to}) {
        if (path->native().find('\0') != std::string::npos) {
            return fail(ProviderErrorKind::InvalidInput,
                        fmt::format("Path contains a NUL byte: {}", core::path_text(*path)));
        }
    }
    const std::error_code error = core::platform::rename_path(from, to, core::platform::Replace::No);
    if (!error) {
        return {};
    }
    struct stat source {};
    // Only a folder refused with EINVAL gets the second way; for anything else the first error is
    // reported. A folder moved into itself also gives EINVAL and comes here, where the plain
    // rename refuses it again.
    if (error.value() == EINVAL && ::lstat(from.c_str(), &source) == 0 && S_ISDIR(source.st_mode)) {
        // Some FUSE file systems (sshfs) refuse RENAME_NOREPLACE and folders cannot be hard-linked: look
        // first, then rename. The look and the rename are two steps, which is the best such a system allows.
        struct stat target {};
        // `lstat` makes a dangling link count as taken. The look is needed because a plain rename
        // would replace an empty folder.
        if (::lstat(to.c_str(), &target) == 0) {
            return std::unexpected(provider_error_from_errno(EEXIST));
        }
        // Only ENOENT shows that the name is free; after another error, such as a folder that may
        // not be searched, nothing is known about it.
        if (errno != ENOENT) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        return {};
    }
    return std::unexpected(provider_error(error));
}

// Joins without tidying: "../x" in "/a/b" becomes "/a/b/../x", with links and dots left for the
// system to resolve.
Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
    if (path.empty()) {
        return fail(ProviderErrorKind::InvalidInput, "cannot make an empty path absolute");
    }
    if (path.is_absolute()) {
        return path;
    }
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    if (error) {
        return std::unexpected(provider_error(error));
    }
    return current / path;
}

// Looks at nothing on the disk: the caller answers for the kind and for the path being a folder.
Location LocalProvider::location_unchecked(const std::filesystem::path& path, LocationKind kind) {
    return Location{
        .id = local_location_id(path),
        .name = lossy_file_name(path),
        .display_path = core::utf8::to_lossy(path.native()),
        .capabilities = Capabilities::all(),
        .kind = kind,
    };
}

Result<LocationKind> LocalProvider::path_location_kind(const std::filesystem::path& path) {
    auto absolute = TAMLORE_TRY(absolute_path(path));
    auto kind = mounts::location_kind(absolute);
    if (!kind) {
        return std::unexpected(mount_provider_error(kind.error()));
    }
    return *kind;
}

Result<Location> LocalProvider::location(const std::filesystem::path& path) {
    auto absolute = TAMLORE_TRY(absolute_path(path));
    auto kind = TAMLORE_TRY(path_location_kind(absolute));
    // A remote mount is not asked for the item, which could wait on the network, so a path that is
    // missing there shows up only when it is used.
    if (kind == LocationKind::RemoteMount) {
        return location_unchecked(absolute, kind);
    }
    struct stat info {};
    // `stat` follows links, so a link to a folder is accepted as a location.
    if (::stat(absolute.c_str(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Not a directory: {}", core::path_text(absolute)));
    }
    return location_unchecked(absolute, kind);
}

Result<LocationKind> LocalProvider::location_kind(const LocationId& location) const {
    // Another provider's opaque text need not be a path, so the check comes before `path_of`.
    TAMLORE_TRY_VOID(check_provider(id(), location));
    auto kind = mounts::location_kind(path_of(location));
    if (!kind) {
        return std::unexpected(mount_provider_error(kind.error()));
    }
    return *kind;
}

Result<std::pair<LocationKind, std::string>> LocalProvider::location_context(const LocationId& location) const {
    auto kind = TAMLORE_TRY(location_kind(location));
    // The text is for showing only; the lossy conversion cannot be turned back into the path.
    return std::pair{kind, core::utf8::to_lossy(location.opaque)};
}

Result<std::optional<std::filesystem::path>> LocalProvider::remote_mount_root(const LocationId& location) const {
    TAMLORE_TRY_VOID(check_provider(id(), location));
    auto root = mounts::remote_mount_root(path_of(location));
    if (!root) {
        return std::unexpected(mount_provider_error(root.error()));
    }
    return *root;
}

// The result lies directly in the folder: "/home/u" with "a/" gives "/home/u/a". Whether that name
// is already taken is left to the caller's system call.
Result<std::filesystem::path> LocalProvider::destination(const LocationId& location, std::string_view name) const {
    auto valid = TAMLORE_TRY(validate_name(name));
    TAMLORE_TRY_VOID(check_provider(id(), location));
    return path_of(location) / valid;
}

// Describes a link itself, not its target. `location` is passed on as given, without a check that
// `path` lies in it, so callers must pair them correctly.
Result<Entry> LocalProvider::entry(const LocationId& location, const std::filesystem::path& path) {
    if (!path.has_filename()) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Path has no file name: {}", core::path_text(path)));
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return local_entry_from_stat(location, path, info);
}

} // namespace file_manager
