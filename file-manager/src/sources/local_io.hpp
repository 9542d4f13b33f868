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

std::unique_ptr<FileSink> make_local_sink(EntryId id, core::UniqueFd fd);

// Unlinks a non-folder, or removes a folder with everything in it without following links swapped in.
Status remove_local_item(const std::filesystem::path& path);

} // namespace file_manager
