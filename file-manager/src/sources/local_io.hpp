#pragma once

#include <file_manager/sources/provider.hpp>

#include <core/unique_fd.hpp>

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>

namespace file_manager {

// Opens a regular file for reading without following a last-component link and without blocking on a
// FIFO or device.
Result<std::unique_ptr<ByteReader>> open_local_reader(const std::filesystem::path& path);
// A reader over an open descriptor.
std::unique_ptr<ByteReader> make_fd_reader(core::UniqueFd fd);

// Moves up to `most` bytes from a local file's reader straight into a local file's sink inside the
// system, without passing them through memory: the bytes moved, 0 at the end of the source. Nothing
// when this pair cannot be copied that way (either end is not a local file, or the file systems do not
// support it); the caller then copies through a buffer, from where this left off.
std::optional<Result<std::size_t>> copy_between_local_files(ByteReader& reader, FileSink& sink, std::size_t most);
// The size a local file's reader saw when it opened the file; nothing for other readers and for a size of
// zero, which some file systems give for files whose size they do not know.
std::optional<std::uint64_t> local_reader_size(const ByteReader& reader);

// Where a new file's bytes wait for its name: in an unnamed file of the target's folder where its file
// system has them, else in a named temporary beside the target (also the choice tests make for that path).
enum class LocalTemporary { Unnamed, Named };

// A new file at `target` whose bytes go to a temporary until `finish` publishes them without replacing
// anything; `abandon`, a failure or dropping the sink leaves no file behind.
Result<ExclusiveFile> create_local_file_exclusive(const LocationId& location, const std::filesystem::path& target,
                                                  LocalTemporary temporary = LocalTemporary::Unnamed);

// Unlinks a non-folder, or removes a folder with everything in it without following links swapped in.
Status remove_local_item(const std::filesystem::path& path);

} // namespace file_manager
