#pragma once

#include <file_manager/sources/provider.hpp>

#include <core/unique_fd.hpp>

#include <filesystem>
#include <memory>

namespace file_manager {

// Opens a regular file for reading without following a last-component link and without blocking on a
// FIFO or device.
Result<std::unique_ptr<ByteReader>> open_local_reader(const std::filesystem::path& path);
// A reader over an open descriptor.
std::unique_ptr<ByteReader> make_fd_reader(core::UniqueFd fd);

// A new file at `target` whose bytes go to a temporary beside it until `finish` publishes them without
// replacing anything; `abandon`, a failure or dropping the sink leaves no file behind.
Result<ExclusiveFile> create_local_file_exclusive(const LocationId& location, const std::filesystem::path& target);

// Unlinks a non-folder, or removes a folder with everything in it without following links swapped in.
Status remove_local_item(const std::filesystem::path& path);

} // namespace file_manager
