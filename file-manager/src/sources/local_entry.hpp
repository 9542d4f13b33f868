#pragma once

#include <file_manager/sources/provider.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace file_manager {

// The listing row of a local item from its own metadata (links not followed).
Entry local_entry_from_stat(const LocationId& location, const std::filesystem::path& path, const struct stat& info);
// The same for an item of a listed folder: its whole path and its name (the path's last component).
Entry local_entry_from_stat(const LocationId& location, std::string path, std::string_view name,
                            const struct stat& info);

// Whether a file of this name is a disk image the file manager opens (Commodore D64 and D81, Amiga ADF,
// HDF and hardfile), by its extension in any case.
bool is_disk_image_name(std::string_view name);

} // namespace file_manager
