#pragma once

// Replacing a file's bytes so that readers only ever see the old or the new content: the bytes go into
// a temporary file created afresh (exclusively, never through a link, readable by its owner only), are
// synced, get their final permissions, and the temporary is renamed over the target; the folder is
// synced last. On any failure the temporary file is removed and the target is untouched. Never
// truncates in place. Every writer of the project goes through this file.

#include <core/platform/rename.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace core {

struct FileError {
    std::string message; // the system's description ("Permission denied")
    int code = 0;        // errno, 0 for failures of our own
};

using platform::Replace;

// What a write does with a symbolic link at the target.
enum class Links : bool {
    Replace, // the link is replaced by the file
    Follow,  // the file the link names is written (created when missing) and the link stays
};

// A temporary file's name inside its folder; called again for each try while names are taken.
using TemporaryNamer = std::function<std::string()>;

struct WriteOptions {
    mode_t mode = 0666;     // a new file's permissions, before the umask
    bool keep_mode = false; // an existing target keeps its own permissions instead
    Links links = Links::Replace;
    Replace replace = Replace::Yes; // No: fail with EEXIST when something is at the target, leaving it
    // Where the temporary lives: empty for the target's folder; must be on the target's file system.
    std::filesystem::path temporary_folder;
    TemporaryNamer temporary_name; // empty: "<name>.tmp-<pid>-<n>", n fresh on every call
    int name_attempts = 100;
};

// Whether publishing a file also syncs the folder that now names it.
enum class SyncFolder : bool { No, Yes };

// A new file that is removed again when dropped unless it was published under its final name.
class TemporaryFile {
  public:
    // Creates the file in `folder` under the first free name `name` gives, with O_EXCL|O_NOFOLLOW, so
    // that a file or link already there (planted or left by another writer) is never opened.
    static std::expected<TemporaryFile, FileError>
    create(const std::filesystem::path& folder, const TemporaryNamer& name, int attempts = 100, mode_t mode = 0600);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    std::expected<void, FileError> write(std::string_view bytes);
    // Copies everything `source` reads from its current offset on.
    std::expected<void, FileError> copy_from(int source);
    // Syncs the bytes, sets `mode` (the exact bits; none keeps the file's own), renames onto
    // `destination`, syncs the destination's folder unless told not to (a rename lost in a crash then leaves
    // the old content under the name, never a part of the new).
    std::expected<void, FileError> publish(const std::filesystem::path& destination, std::optional<mode_t> mode,
                                           Replace replace, SyncFolder sync_folder = SyncFolder::Yes);
    // Gives up the file as it is: it is no longer removed; the caller owns the descriptor.
    int release();

  private:
    TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

// The permission bits a new file with `mode` gets under the process's umask (read without changing it).
mode_t creation_mode(mode_t mode);

// Where a write through a symbolic link at `target` lands: links followed (at most 40), relative ones
// from the link's folder; the last name may not exist yet.
std::filesystem::path write_destination(const std::filesystem::path& target);

// `target` must name a file in an existing folder.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const WriteOptions& options);
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     mode_t mode = 0666);
// The same, trying the given temporary file's name first.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const std::filesystem::path& temporary, mode_t mode = 0666);
// A regular file's bytes copied to `target` the same way; a new target gets the source's permissions
// under the umask.
std::expected<void, FileError> copy_file_atomically(const std::filesystem::path& source,
                                                    const std::filesystem::path& target, WriteOptions options = {});

// "<folder>/<name>.tmp-<pid>" for a target "<folder>/<name>".
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// "<folder>/<name>.tmp-<pid>-<n>", a fresh n on every call.
std::filesystem::path unique_temp_path_for(const std::filesystem::path& target);

} // namespace core
