/*
 * Replaces files by filling a temporary one and moving it onto the destination in a single step,
 * so a reader finds either the old content or the complete new content. Writing bytes and copying
 * a file both go through replace_through_temporary and differ only in the callback that fills the
 * temporary. TemporaryFile carries the state: an open descriptor, the path, and a flag telling
 * whether the file outlives the object. Until publish or release sets that flag, leaving early for
 * any reason deletes the temporary.
 */
#include <core/atomic_file.hpp>
#include <core/temp_name.hpp>
#include <core/try.hpp>
#include <core/unique_fd.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

FileError file_error(int code) {
    return FileError{std::strerror(code), code};
}

std::string default_temporary_name(const std::string& target_name) {
    return temp::sibling_name(target_name, {});
}

// Best effort: by the time this runs the new file is already in place, so a failure to open or
// sync the folder is not reported.
void sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

// One write may take only part of the data, so the loop drops what was accepted and offers the
// rest: of 10 bytes with 4 taken, 6 remain. Empty input succeeds without a system call.
std::expected<void, FileError> write_all(int fd, std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(file_error(errno));
        }
        // No progress and no errno to report; going round again could loop forever.
        if (n == 0) {
            return std::unexpected(FileError{"failed to write whole buffer", 0});
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// A bare name such as "notes.txt" has an empty parent, which open would reject, so it becomes ".".
std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The file's final permissions: an existing target's own when asked to keep them, else `mode` under the
// umask (the temporary itself was created owner-only).
mode_t final_mode(const std::filesystem::path& destination, const WriteOptions& options) {
    struct stat existing {};
    if (options.keep_mode && ::stat(destination.c_str(), &existing) == 0) {
        return existing.st_mode & 07777;
    }
    return creation_mode(options.mode);
}

// `fill` receives the open temporary and returns an expected<void, FileError>. When it fails, the
// destination is untouched and the temporary is removed on return.
template <class Fill>
std::expected<void, FileError> replace_through_temporary(const std::filesystem::path& target,
                                                         const WriteOptions& options, Fill&& fill) {
    if (!target.has_filename()) {
        return std::unexpected(FileError{"path has no file name", 0});
    }
    // With Links::Follow the file at the end of the link chain is replaced and the link survives;
    // otherwise the rename acts on the link's own name.
    const std::filesystem::path destination = options.links == Links::Follow ? write_destination(target) : target;
    const std::string name = destination.filename().string();
    const TemporaryNamer default_namer = [&name] { return default_temporary_name(name); };
    // The default is the destination's own folder because a rename cannot cross file systems.
    auto temporary = TAMLORE_TRY(
        TemporaryFile::create(options.temporary_folder.empty() ? folder_of(destination) : options.temporary_folder,
                              options.temporary_name ? options.temporary_name : default_namer, options.name_attempts));
    if (auto filled = fill(temporary); !filled) {
        return filled;
    }
    return temporary.publish(destination, final_mode(destination, options), options.replace);
}

} // namespace

// Only EEXIST leads to another attempt, so `name` has to give a different name on each call; any
// other error would recur and is returned at once. O_EXCL makes the existence check and the
// creation one step, leaving no gap for another process.
std::expected<TemporaryFile, FileError> TemporaryFile::create(const std::filesystem::path& folder,
                                                              const TemporaryNamer& name, int attempts, mode_t mode) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::filesystem::path path = folder / name();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            return TemporaryFile(std::move(path), fd);
        }
        if (errno != EEXIST) {
            return std::unexpected(file_error(errno));
        }
    }
    return std::unexpected(FileError{"could not allocate a unique temporary file", 0});
}

// The source ends with no descriptor and marked as kept, so its destructor neither closes nor
// deletes what now belongs to the new object.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), kept_(std::exchange(other.kept_, true)) {}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!kept_ && !path_.empty()) {
        ::unlink(path_.c_str());
    }
}

// The caller takes over both the descriptor and the file on disk, which is no longer deleted.
int TemporaryFile::release() {
    kept_ = true;
    return std::exchange(fd_, -1);
}

std::expected<void, FileError> TemporaryFile::write(std::string_view bytes) {
    return write_all(fd_, bytes);
}

// Copies from the source's current offset until read reports the end, in pieces of at most 64 KiB.
std::expected<void, FileError> TemporaryFile::copy_from(int source) {
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(file_error(errno));
        }
        if (got == 0) {
            return {};
        }
        if (auto written = write_all(fd_, std::string_view(buffer, static_cast<std::size_t>(got))); !written) {
            return written;
        }
    }
}

// The order matters: content is synced before the rename, so a crash cannot leave the final name
// on data that never reached the disk, and permissions are set while the file still has its
// temporary name. An error in any of these steps leaves the destination as it was.
std::expected<void, FileError> TemporaryFile::publish(const std::filesystem::path& destination,
                                                      std::optional<mode_t> mode, Replace replace,
                                                      SyncFolder sync_folder_too) {
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) {
            return std::unexpected(file_error(errno));
        }
    }
    // Unlike the mode given to open, fchmod is not reduced by the umask, so the file gets exactly
    // these bits.
    if (mode && ::fchmod(fd_, *mode) != 0) {
        return std::unexpected(file_error(errno));
    }
    if (const std::error_code renamed = platform::rename_path(path_, destination, replace)) {
        return std::unexpected(file_error(renamed.value()));
    }
    // The temporary name is no longer ours after the rename; the destructor must not unlink
    // whatever may appear there.
    kept_ = true;
    // The new content is in place and synced; a close failure changes nothing on disk.
    ::close(std::exchange(fd_, -1));
    if (sync_folder_too == SyncFolder::Yes) {
        sync_folder(folder_of(destination));
    }
    return {};
}

// Applies the umask by hand for fchmod: 0666 under a umask of 022 gives 0644. The mask is read
// once, on the first call, so later umask changes in the process are not noticed.
mode_t creation_mode(mode_t mode) {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("Umask:")) {
                // The text after the six characters of "Umask:" is octal; stoul skips the white
                // space before it.
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            }
        }
        // Without /proc: read it by setting it, once, before other threads are likely to create files.
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mode & ~mask & 07777;
}

// Follows links one hop at a time, at most 40, which also ends a cycle. A path that does not exist
// is returned as it is, so a dangling link leads to the file it names.
std::filesystem::path write_destination(const std::filesystem::path& target) {
    std::filesystem::path path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        // The spare byte reveals truncation: a 5-byte link gets a 6-byte buffer, and a result of 6
        // means the link grew meanwhile. Some file systems report size 0 for links, hence the
        // 4096.
        std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            return path;
        }
        link.resize(static_cast<std::size_t>(length));
        // A relative link counts from the folder holding it: "/a/cur" pointing to "v2/x" becomes
        // "/a/v2/x".
        path = link.starts_with('/') ? std::filesystem::path(link) : path.parent_path() / link;
    }
    return path;
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const WriteOptions& options) {
    return replace_through_temporary(target, options, [&](TemporaryFile& file) { return file.write(bytes); });
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     mode_t mode) {
    WriteOptions options;
    options.mode = mode;
    return write_file_atomically(target, bytes, options);
}

// The caller's temporary name is tried first; if it is taken, further attempts use generated names
// in the same folder.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const std::filesystem::path& temporary, mode_t mode) {
    WriteOptions options;
    options.mode = mode;
    options.temporary_folder = folder_of(temporary);
    const std::string name = target.filename().string();
    options.temporary_name = [first = temporary.filename().string(), &name, tried = false]() mutable {
        return std::exchange(tried, true) ? default_temporary_name(name) : first;
    };
    return write_file_atomically(target, bytes, options);
}

std::expected<void, FileError> copy_file_atomically(const std::filesystem::path& source,
                                                    const std::filesystem::path& target, WriteOptions options) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file check
    // below then rejects it.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0) {
        return std::unexpected(file_error(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(FileError{"not a regular file", 0});
    }
    // The source's permissions replace any mode the caller set.
    options.mode = info.st_mode & 07777;
    return replace_through_temporary(target, options, [&](TemporaryFile& file) { return file.copy_from(in.get()); });
}

// The same name on every call within a process, such as "a.txt.tmp-42" for pid 42.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    std::filesystem::path temp = target;
    temp.replace_filename(target.filename().string() + ".tmp-" + std::to_string(::getpid()));
    return temp;
}

std::filesystem::path unique_temp_path_for(const std::filesystem::path& target) {
    std::filesystem::path temp = target;
    temp.replace_filename(default_temporary_name(target.filename().string()));
    return temp;
}

} // namespace core
