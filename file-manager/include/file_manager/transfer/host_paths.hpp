#pragma once

// The local paths that changes report to the embedding host: only paths on a local disk, and only names
// that stay one component inside the folder they are joined to.

#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

namespace file_manager::copying {

// The path itself when it lies on a local disk; none inside a network mount or when that cannot be told.
std::optional<std::filesystem::path> on_local_disk(const std::filesystem::path& path);

// The entry's path when it belongs to the local provider and lies on a local disk.
std::optional<std::filesystem::path> local_disk_path(const ProviderRouter& router, const EntryId& entry);

// The folder a local location names, when the location belongs to the local provider.
std::optional<std::filesystem::path> local_folder(const ProviderRouter& router, const LocationId& location);

// A name from another source (a device may answer "../x") is joined to a local folder only when it is
// exactly one plain component; anything else is refused before any path is built from it.
Status check_local_name(std::string_view name);

// Makes everything written to the file system that holds a local place durable (one `syncfs`), so that
// a copy is on the disk before anything it stands in for is removed. Other places need nothing here: their
// sources publish durably themselves. None when the place is not local.
Status make_durable(const ProviderRouter& router, const LocationId& place);

} // namespace file_manager::copying
