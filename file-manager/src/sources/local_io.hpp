#pragma once

#include <file_manager/sources/provider.hpp>

#include <core/unique_fd.hpp>

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace file_manager {

// Opens a regular file for reading without following a last-component link and without blocking on a
// FIFO or device.
Result<std::unique_ptr<ByteReader>> open_local_reader(const std::filesystem::path& path);

// A local folder held open while files are copied in or out of it: each file is then opened by its name
// relative to the folder, without walking the folder's path again, and a folder renamed or swapped for
// a link meanwhile is not followed.
struct OpenLocalFolder {
    std::filesystem::path path;
    core::UniqueFd fd;
    // Cleared once the folder's file system refused an unnamed file, so later files go straight to the
    // named temporary.
    bool unnamed_files = true;
    // Set for a folder this copy has just made: a name in it is taken only if someone else took it
    // meanwhile, which the final link refuses, so a new file's name is not looked up before its bytes
    // are copied.
    bool made_by_this_copy = false;
};
Result<std::shared_ptr<OpenLocalFolder>> open_local_folder(const std::filesystem::path& path);
// `open_local_reader` for the file `name` in `folder`.
Result<std::unique_ptr<ByteReader>> open_local_reader_in(const OpenLocalFolder& folder, std::string_view name);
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
// The same for the new file `name` in `folder` (`location` is the folder's), published relative to it.
Result<ExclusiveFile> create_local_file_exclusive_in(const LocationId& location,
                                                     const std::shared_ptr<OpenLocalFolder>& folder,
                                                     std::string_view name,
                                                     LocalTemporary temporary = LocalTemporary::Unnamed);

// Unlinks a non-folder, or removes a folder with everything in it without following links swapped in.
Status remove_local_item(const std::filesystem::path& path);

} // namespace file_manager
