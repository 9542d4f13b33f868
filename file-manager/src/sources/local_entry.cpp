#include "local_entry.hpp"

#include <file_manager/sources/local_provider.hpp>

#include <core/utf8.hpp>

namespace file_manager {
namespace {

EntryKind local_kind(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Symlink;
    }
    if (S_ISREG(mode)) {
        return is_cbm_image_path(path) || amiga_disk::supports_path(path) ? EntryKind::ImageFile : EntryKind::File;
    }
    return EntryKind::Other;
}

std::string image_label(const std::filesystem::path& path) {
    std::string extension = path.extension().native().substr(1);
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return extension + " image";
}

} // namespace

Entry local_entry_from_stat(const LocationId& location, const std::filesystem::path& path, const struct stat& info) {
    const std::string host_name = path.filename().native();
    const EntryKind kind = local_kind(path, info.st_mode);
    return Entry{
        .size = S_ISREG(info.st_mode) ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size))
                                      : std::nullopt,
        .id = EntryId{location, path.native()},
        .name = core::utf8::to_lossy(host_name),
        .host_name = host_name,
        .type_label = kind == EntryKind::ImageFile ? std::optional(image_label(path)) : std::nullopt,
        .permissions = static_cast<std::uint32_t>(info.st_mode),
        .modified =
            Timestamp{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::uint32_t>(info.st_mtim.tv_nsec)},
        .hidden = !host_name.empty() && host_name.front() == '.',
        .kind = kind,
    };
}

} // namespace file_manager
