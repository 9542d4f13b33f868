#pragma once

// Replacing a file's bytes so that readers only ever see the old or the new content:
// write "<name>.tmp-<pid>" in the same folder, fsync it, rename it over the target, fsync the folder.
// On any failure the temporary file is removed and the target is untouched. Never truncates in place.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace core {

struct FileError {
    std::string message; // the system's description ("Permission denied")
    int code = 0;        // errno, 0 for failures of our own
};

// "<folder>/<name>.tmp-<pid>" for a target "<folder>/<name>".
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// "<folder>/<name>.tmp-<pid>-<n>", a fresh n on every call: for targets that several threads of one
// process may write at once.
std::filesystem::path unique_temp_path_for(const std::filesystem::path& target);

// `target` must name a file in an existing folder; symbolic links are not followed here (a link at
// `target` is replaced by the file). `mode` applies before the umask.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      mode_t mode = 0666);
// The same through the given temporary file, which must be in the target's folder.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      const std::filesystem::path& temporary, mode_t mode = 0666);

} // namespace core
