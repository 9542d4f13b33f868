/*
 * Names, makes and removes temporary folders whose names tell which process owns them. `dir` makes
 * the folder given by the environment variable and returns it only if it is a real folder of this
 * user. `sweep_in` looks through a base folder for ones whose owner is gone or that have not
 * changed for long. Both it and `remove` delete through `remove_in`, which first checks the name
 * and the parent, so a wrong path is left alone.
 */
#include <editor/fs_agent/scratch.hpp>

#include <editor/fs_agent/body_codec.hpp>
#include <editor/fs_agent/io_error.hpp>

#include "path_text.hpp"

#include <core/temp_folder.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::fs_agent::scratch {

namespace {

// Uses `lstat`, so a symbolic link fails even when it points to a private folder. Any permission
// bit for group or others fails it too.
bool is_private_folder_of_user(const char* path) {
    struct stat status {};
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

// Splits a path so that two spellings compare equal: "/run//user/./7/" gives "/", "run", "user",
// "7". A ".." stays as a part and links are not resolved.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    // The root is a part of its own, so "/tmp" and "tmp" stay different.
    if (!path.empty() && path.front() == '/') {
        parts.insert(parts.begin(), "/");
    }
    return parts;
}

// Removes everything below the open folder without following symbolic links; gives an error
// number, or 0.
int remove_contents(int folder) {
    // From here `closedir` closes the descriptor as well; only when `fdopendir` fails does it have
    // to be closed by hand.
    DIR* dir = ::fdopendir(folder);
    if (dir == nullptr) {
        const int error = errno;
        ::close(folder);
        return error;
    }
    int result = 0;
    for (;;) {
        // `readdir` returns null both at the end and on an error, and only `errno` tells them
        // apart, so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0 && result == 0) {
                result = errno;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Tries each entry as a file first, which removes a symbolic link itself and not its
        // target. An entry that has already vanished counts as removed.
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0 || errno == ENOENT) {
            continue;
        }
        // EISDIR (Linux) or EPERM (POSIX) is how unlinking a folder fails. Any other error is
        // noted and the loop goes on, so one stubborn entry does not keep the rest; the first
        // error is the one returned.
        if (errno != EISDIR && errno != EPERM) {
            result = result ? result : errno;
            continue;
        }
        // Opened relative to the parent's descriptor and without following links, so an entry
        // replaced by a link since the `unlinkat` above is not entered.
        const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            result = result ? result : errno;
            continue;
        }
        if (const int error = remove_contents(child); error != 0 && result == 0) {
            result = error;
        }
        if (::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT && result == 0) {
            result = errno;
        }
    }
    ::closedir(dir);
    return result;
}

// Gives 0 or an error number. A path that is a file or a link fails to open as a folder and is
// unlinked itself; a folder is emptied first, because `rmdir` takes only empty ones.
int remove_tree(const std::string& path) {
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (errno == ENOTDIR || errno == ELOOP) {
            return ::unlink(path.c_str()) == 0 ? 0 : errno;
        }
        return errno;
    }
    if (const int error = remove_contents(folder); error != 0) {
        return error;
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

// Reads the process id between the prefix and the next '-', after an optional '+': "+4321-7" after
// the prefix gives 4321, while "43x-7" gives nothing. The caller must have checked the prefix,
// since `substr` throws when the name is shorter.
std::optional<pid_t> owner_process(std::string_view name) {
    std::string_view rest = name.substr(name_prefix.size());
    rest = rest.substr(0, rest.find('-'));
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum; 4294967296
    // has ten digits and is turned down by the range check below.
    if (rest.empty() || rest.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<pid_t>(value);
}

} // namespace

std::string base_folder() {
    // The runtime folder is the user's own (mode 0700), so nobody else can plant a folder there.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && is_private_folder_of_user(runtime)) {
        return runtime;
    }
    return core::temp::system_folder().native();
}

std::string allocate_in(const std::string& base, std::uint64_t n) {
    return path_text::join(base, core::temp::process_name(name_prefix, n));
}

std::string allocate(std::uint64_t n) {
    return allocate_in(base_folder(), n);
}

std::optional<std::string> dir() {
    const char* value = std::getenv(std::string(environment_variable).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string path = value;
    if (path.empty()) {
        return std::nullopt;
    }
    // Every missing folder on the way is made with mode 0700.
    std::string partial;
    // `mkdir` makes one level at a time, so "/a/b" is tried as "/", "/a" and "/a/b"; levels that
    // exist already are passed over.
    for (const auto& part : components(path)) {
        partial = part == "/" ? "/" : path_text::join(partial, part);
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::nullopt;
        }
    }
    struct stat status {};
    // An existing folder is only used when it is a real folder of this user; a wider mode is
    // narrowed before anything is put in it.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    return path;
}

// Deletes only a path whose last part starts with the prefix and whose parent is `base`; anything
// else returns silently.
void remove_in(const std::string& path, const std::string& base) {
    const auto name = path_text::file_name(path);
    if (!name || !is_valid_utf8(*name) || !name->starts_with(name_prefix)) {
        return;
    }
    const auto parent = path_text::parent(path);
    // Compared by parts, so a trailing or doubled slash in either path does not matter.
    if (!parent || parent->empty() || components(*parent) != components(base)) {
        return;
    }
    const int error = remove_tree(path);
    // A folder that is already gone is no failure, so removing twice prints nothing.
    if (error != 0 && error != ENOENT) {
        const std::string line =
            fmt::format("tamlore-editor: could not remove {}: {}\n", path, IoError::from_errno(error).message);
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
}

void remove(const std::string& path) {
    remove_in(path, base_folder());
}

void sweep_in(const std::string& base, std::chrono::system_clock::time_point now) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), &::closedir);
    if (!dir) {
        return;
    }
    const pid_t self = ::getpid();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (!is_valid_utf8(name) || !name.starts_with(name_prefix)) {
            continue;
        }
        const auto owner = owner_process(name);
        // Names without a readable id are kept, as are this process's own folders, however old.
        if (!owner || *owner == self) {
            continue;
        }
        const std::string path = path_text::join(base, name);
        struct stat status {};
        // Only this user's own folders are candidates; a link or someone else's folder stays.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
            continue;
        }
        // Signal 0 only asks whether the process exists. Just ESRCH means it is gone; EPERM means
        // it runs under another user, so the folder is then judged by age.
        if (::kill(*owner, 0) != 0 && errno == ESRCH) {
            remove_in(path, base);
            continue;
        }
        const auto modified =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
        // A time in the future, as after the clock was set back, gives no usable age, so the
        // folder stays.
        if (modified > now) {
            continue;
        }
        // The id may since have passed to an unrelated process, so a live owner does not keep a
        // folder for ever. The age is that of the folder's own modification time, which writing
        // inside an existing file does not renew.
        if (now - modified > stale_age) {
            remove_in(path, base);
        }
    }
}

void sweep() {
    sweep_in(base_folder(), std::chrono::system_clock::now());
}

} // namespace editor::fs_agent::scratch
