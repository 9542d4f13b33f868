#pragma once

#include <file_manager/sources/provider.hpp>

#include <filesystem>
#include <sys/stat.h>

namespace file_manager {

// The listing row of a local item from its own metadata (links not followed).
Entry local_entry_from_stat(const LocationId& location, const std::filesystem::path& path, const struct stat& info);

} // namespace file_manager
