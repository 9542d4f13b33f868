/*
 * Turns provider ids into host paths, checks names and flushes local destinations. The lookups
 * give nullopt for what the local provider does not hold; local_disk_path also asks on_local_disk
 * for the path's kind, which local_folder does not.
 */
#include <file_manager/transfer/host_paths.hpp>
#include <core/try.hpp>

#include <file_manager/sources/local_provider.hpp>

#include <core/unique_fd.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace file_manager::copying {

std::optional<std::filesystem::path> on_local_disk(const std::filesystem::path& path) {
    auto kind = LocalProvider::path_location_kind(path);
    // A kind that cannot be determined counts as not local.
    if (!kind || *kind != LocationKind::Local) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::filesystem::path> local_disk_path(const ProviderRouter& router, const EntryId& entry) {
    if (entry.provider() != router.local()->id()) {
        return std::nullopt;
    }
    auto path = router.local()->local_path(entry);
    if (!path) {
        return std::nullopt;
    }
    return on_local_disk(*path);
}

std::optional<std::filesystem::path> local_folder(const ProviderRouter& router, const LocationId& location) {
    if (location.provider != router.local()->id()) {
        return std::nullopt;
    }
    return path_of(location);
}

Status check_local_name(std::string_view name) {
    auto valid = TAMLORE_TRY(validate_name(name));
    // A name that validation would alter is refused, so the name the caller joins to a folder is
    // exactly the one checked.
    if (valid != name) {
        return fail(ProviderErrorKind::InvalidInput, "Name must be one non-empty path component");
    }
    return {};
}

Status make_durable(const ProviderRouter& router, const LocationId& place) {
    const auto folder = local_folder(router, place);
    if (!folder) {
        return {};
    }
    core::UniqueFd fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    // Flushes the whole file system holding the folder, so files written there earlier are covered
    // without being opened one by one.
    if (::syncfs(fd.get()) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return {};
}

} // namespace file_manager::copying
