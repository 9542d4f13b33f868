/*
 * Answers whether one place lies inside another, and which host path stands for a place.
 * lies_within climbs real directories and compares file identity, place_within climbs the router's
 * parents and compares ids, and local_anchor maps an image's contents to the image file itself.
 */
#include <file_manager/transfer/local_identity.hpp>

#include <file_manager/amiga_image/amiga_image_provider.hpp>
#include <file_manager/disk_image/disk_image_provider.hpp>

#include <core/try.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace file_manager::copying {
namespace {

// The separator the Amiga image provider puts between the image's path and the place inside it.
constexpr char amiga_place_separator = '\x1f';

} // namespace

Result<bool> lies_within(const std::filesystem::path& item, const std::filesystem::path& container) {
    struct stat outer {};
    if (::lstat(container.c_str(), &outer) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    // Resolving links first makes the climb follow the real parents, and needs the item to exist.
    char* resolved = ::realpath(item.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    std::filesystem::path current(resolved);
    std::free(resolved);
    while (true) {
        struct stat here {};
        if (::lstat(current.c_str(), &here) != 0) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        // Device and inode together identify a file however its path is spelled. For item /a/b/c
        // and container /a/b, the second round matches; an item equal to its container matches in
        // the first.
        if (here.st_dev == outer.st_dev && here.st_ino == outer.st_ino) {
            return true;
        }
        if (current == current.root_path() || !current.has_parent_path()) {
            return false;
        }
        current = current.parent_path();
    }
}

Result<bool> place_within(const ProviderRouter& router, LocationId start, const LocationId& target) {
    // The bound turns a parent chain that loops into an error instead of an endless climb.
    for (int depth = 0; depth < 4096; ++depth) {
        if (start == target) {
            return true;
        }
        auto parent = TAMLORE_TRY(router.parent_location(start));
        if (!parent) {
            return false;
        }
        start = parent->id;
    }
    return fail(ProviderErrorKind::Other, "the chain of folders does not end");
}

std::optional<std::filesystem::path> local_anchor(const ProviderRouter& router, const LocationId& location) {
    const std::string& provider = location.provider.text();
    if (location.provider == router.local()->id()) {
        return path_of(location);
    }
    if (provider == cbm_image_provider_id) {
        return std::filesystem::path(location.opaque);
    }
    if (provider == amiga_image_provider_id) {
        // Keeps what precedes the first separator; without one, find gives npos and the whole
        // string is kept.
        return std::filesystem::path(location.opaque.substr(0, location.opaque.find(amiga_place_separator)));
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> local_anchor(const ProviderRouter& router, const EntryId& entry) {
    if (entry.provider() == router.local()->id()) {
        return path_of(entry);
    }
    // Entries inside an image share the anchor of their location.
    return local_anchor(router, entry.location);
}

} // namespace file_manager::copying
