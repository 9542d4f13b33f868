#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace studio::project {

// Whether the path's metadata can be read (following symbolic links): something is there.
bool metadata_readable(const std::filesystem::path& path);

// The whole file; the system's error when it cannot be read. Only a regular file of at most
// core::config::settings_size_limit bytes is read, opened without blocking (a manifest that is a FIFO
// or a link to /dev/zero in a cloned repository is refused, not waited on).
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Replaces the file's content as one step: a temporary file in the same folder is written, flushed to
// disk and renamed over the file, so a failure never leaves a half-written file behind. A symbolic
// link is kept: the file it points at is replaced. An existing file keeps its permissions.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace studio::project
