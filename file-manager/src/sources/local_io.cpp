#include "local_io.hpp"

#include <file_manager/sources/local_provider.hpp>

#include <core/atomic_file.hpp>
#include <core/platform/rename.hpp>
#include <core/debug_text.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>

namespace file_manager {
namespace {

class FdReader final : public ByteReader {
  public:
    FdReader(core::UniqueFd fd, std::optional<std::uint64_t> size, bool nonblocking = false)
        : fd_(std::move(fd)), size_(size), nonblocking_(nonblocking) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (nonblocking_) {
            // Opened without waiting, in case a FIFO had been put under the name; a regular file is read
            // the usual way. Of the status flags only O_NONBLOCK was asked for (the others are fixed at
            // opening): clearing them all needs no look at them first. Copies inside the system never
            // get here, so most files are never asked.
            ::fcntl(fd_.get(), F_SETFL, 0);
            nonblocking_ = false;
        }
        while (true) {
            const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                return std::unexpected(provider_error_from_errno(errno));
            }
        }
    }

    int fd() const { return fd_.get(); }
    // The size the file had when it was opened, when known and not zero: file systems that do not know
    // their files' sizes (those of /proc, for one) give zero.
    std::optional<std::uint64_t> size() const { return size_; }

  private:
    core::UniqueFd fd_;
    std::optional<std::uint64_t> size_;
    bool nonblocking_;
};

// Moves up to `most` bytes from `source` into `target` inside the system. Nothing when the system cannot
// copy between these two files; both offsets then stay where they were.
std::optional<Result<std::size_t>> copy_range(int source, int target, std::size_t most) {
    while (true) {
        const ssize_t moved = ::copy_file_range(source, nullptr, target, nullptr, most, 0);
        if (moved >= 0) {
            return Result<std::size_t>(static_cast<std::size_t>(moved));
        }
        // EAGAIN: a source opened without waiting that its file system would rather read the usual way.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EAGAIN) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            return Result<std::size_t>(std::unexpected(provider_error_from_errno(errno)));
        }
    }
}

Result<std::size_t> write_some(int fd, std::span<const std::uint8_t> bytes) {
    while (true) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put >= 0) {
            return static_cast<std::size_t>(put);
        }
        if (errno != EINTR) {
            return std::unexpected(provider_error_from_errno(errno));
        }
    }
}

// A sink whose bytes go to a descriptor until `finish` gives them the target's name.
class LocalFileSink : public FileSink {
  public:
    // Nothing when the system cannot copy from `source` into this file.
    virtual std::optional<Result<std::size_t>> copy_from(int source, std::size_t most) = 0;
};

// Writes into a temporary file beside the target, so the target's name appears only once every byte is
// on the disk: a failed or cancelled copy leaves nothing under the user's name, and the final rename
// refuses a name that appeared meanwhile instead of replacing what is there.
class NamedTemporarySink final : public LocalFileSink {
  public:
    NamedTemporarySink(EntryId id, std::filesystem::path target, core::TemporaryFile temporary)
        : id_(std::move(id)), target_(std::move(target)), temporary_(std::move(temporary)) {}

    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (!temporary_) {
            return fail(ProviderErrorKind::Other, "the file is already closed");
        }
        return write_some(temporary_->fd(), bytes);
    }

    std::optional<Result<std::size_t>> copy_from(int source, std::size_t most) override {
        if (!temporary_) {
            return Result<std::size_t>(fail(ProviderErrorKind::Other, "the file is already closed"));
        }
        return copy_range(source, temporary_->fd(), most);
    }

    // The name appears only now, and never over an existing item. The bytes are not synced file by file:
    // a copy keeps its source, and a move syncs the destination's file system once before it removes
    // any original, so a crash never loses both.
    Status finish() override {
        if (!temporary_) {
            return fail(ProviderErrorKind::Other, "the file is already closed");
        }
        if (::fchmod(temporary_->fd(), core::creation_mode(0666)) != 0) {
            const int code = errno;
            temporary_.reset();
            return std::unexpected(provider_error_from_errno(code));
        }
        if (const std::error_code renamed =
                core::platform::rename_path(temporary_->path(), target_, core::platform::Replace::No)) {
            temporary_.reset(); // removes the temporary
            return std::unexpected(provider_error_from_errno(renamed.value()));
        }
        const int fd = temporary_->release(); // published: no longer removed
        temporary_.reset();
        if (::close(fd) != 0 && errno != EINTR) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        return {};
    }

    // Nothing was ever written under the final name, so nothing partial remains there.
    Result<std::optional<EntryId>> abandon() override {
        temporary_.reset();
        return std::optional<EntryId>();
    }

  private:
    EntryId id_;
    std::filesystem::path target_;
    std::optional<core::TemporaryFile> temporary_;
};

// Writes into a file that has no name until every byte is in it (O_TMPFILE): a failed or cancelled copy,
// or a process that dies, leaves nothing in the folder at all. `finish` links it under the target's name,
// which refuses a name that appeared meanwhile just as the named temporary's rename does.
class UnnamedFileSink final : public LocalFileSink {
  public:
    // `name` is the target relative to `folder`; no folder: `name` is the target's whole path.
    UnnamedFileSink(std::shared_ptr<OpenLocalFolder> folder, std::string name, core::UniqueFd fd)
        : folder_(std::move(folder)), name_(std::move(name)), fd_(std::move(fd)) {}

    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (!fd_) {
            return fail(ProviderErrorKind::Other, "the file is already closed");
        }
        return write_some(fd_.get(), bytes);
    }

    std::optional<Result<std::size_t>> copy_from(int source, std::size_t most) override {
        if (!fd_) {
            return Result<std::size_t>(fail(ProviderErrorKind::Other, "the file is already closed"));
        }
        return copy_range(source, fd_.get(), most);
    }

    // Not synced file by file, for the same reasons as the named temporary's.
    Status finish() override {
        if (!fd_) {
            return fail(ProviderErrorKind::Other, "the file is already closed");
        }
        if (const int code = link_unnamed(fd_.get(), folder_ ? folder_->fd.get() : AT_FDCWD, name_.c_str())) {
            fd_.reset();
            return std::unexpected(provider_error_from_errno(code));
        }
        if (::close(fd_.release()) != 0 && errno != EINTR) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        return {};
    }

    // The file never had a name: closing it frees its bytes.
    Result<std::optional<EntryId>> abandon() override {
        fd_.reset();
        return std::optional<EntryId>();
    }

  private:
    // Gives the unnamed file `fd` the name `name` in `folder`, never replacing one: through the descriptor
    // itself where the system lets a process link a file it opened (Linux 6.10 on), else through the
    // descriptor's link in /proc, which needs no privilege. 0 or the error number.
    static int link_unnamed(int fd, int folder, const char* name) {
        static std::atomic<bool> by_descriptor{true};
        if (by_descriptor.load(std::memory_order_relaxed)) {
            if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) {
                return 0;
            }
            // Older systems answer ENOENT (or EPERM) for a process without the privilege to do this.
            if (errno != ENOENT && errno != EPERM) {
                return errno;
            }
            by_descriptor.store(false, std::memory_order_relaxed);
        }
        const std::string self = fmt::format("/proc/self/fd/{}", fd);
        return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    std::shared_ptr<OpenLocalFolder> folder_;
    std::string name_;
    core::UniqueFd fd_;
};

// Whether an unnamed file can be given a name through its descriptor's link in /proc.
bool proc_fd_links() {
    static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
    return mounted;
}

Status remove_tree_at(int parent, const char* name) {
    core::UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        if (errno == ENOTDIR || errno == ELOOP) {
            // Swapped for a file or link since it was looked at: remove that name, never its target.
            return ::unlinkat(parent, name, 0) == 0 ? Status{} : std::unexpected(provider_error_from_errno(errno));
        }
        return std::unexpected(provider_error_from_errno(errno));
    }
    DIR* stream = ::fdopendir(folder.get());
    if (stream == nullptr) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    const int fd = folder.release();
    Status outcome;
    while (outcome) {
        errno = 0;
        const dirent* item = ::readdir(stream);
        if (item == nullptr) {
            if (errno != 0) {
                outcome = std::unexpected(provider_error_from_errno(errno));
            }
            break;
        }
        const std::string_view child = item->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        struct stat info {};
        if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                outcome = std::unexpected(provider_error_from_errno(errno));
            }
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            outcome = remove_tree_at(fd, item->d_name);
        } else if (::unlinkat(fd, item->d_name, 0) != 0 && errno != ENOENT) {
            outcome = std::unexpected(provider_error_from_errno(errno));
        }
    }
    ::closedir(stream);
    if (!outcome) {
        return outcome;
    }
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return {};
}

} // namespace

std::optional<Result<std::size_t>> copy_between_local_files(ByteReader& reader, FileSink& sink, std::size_t most) {
    auto* from = dynamic_cast<FdReader*>(&reader);
    auto* into = dynamic_cast<LocalFileSink*>(&sink);
    if (from == nullptr || into == nullptr) {
        return std::nullopt;
    }
    return into->copy_from(from->fd(), most);
}

std::optional<std::uint64_t> local_reader_size(const ByteReader& reader) {
    const auto* from = dynamic_cast<const FdReader*>(&reader);
    return from != nullptr ? from->size() : std::nullopt;
}

std::unique_ptr<ByteReader> make_fd_reader(core::UniqueFd fd) {
    return std::make_unique<FdReader>(std::move(fd), std::nullopt);
}

namespace {

// `name` joined to the folder `folder` as `folder / name` joins them, without taking either apart.
std::string joined(const std::filesystem::path& folder, std::string_view name) {
    std::string path = folder.native();
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

// Opens `name` relative to `folder` (AT_FDCWD: `name` is a path); `path` gives the file's path for messages.
template <typename PathOf>
Result<std::unique_ptr<ByteReader>> open_reader_at(int folder, const char* name, const PathOf& path) {
    core::UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(ProviderErrorKind::Unsupported, fmt::format("Not a regular file: {}", core::path_text(path())));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    return std::make_unique<FdReader>(std::move(fd), size > 0 ? std::optional(size) : std::nullopt, true);
}

// The name must be free now; the final no-replace link or rename checks it again when the bytes are
// complete.
Status name_is_free(int folder, const char* name) {
    struct stat existing {};
    if (::fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::unexpected(provider_error_from_errno(EEXIST));
    }
    if (errno != ENOENT) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return {};
}

Result<ExclusiveFile> named_temporary(const EntryId& id, const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    auto temporary = core::TemporaryFile::create(
        folder, [&target] { return core::unique_temp_path_for(target).filename().native(); });
    if (!temporary) {
        return std::unexpected(temporary.error().code != 0
                                   ? provider_error_from_errno(temporary.error().code)
                                   : ProviderError{ProviderErrorKind::Other, temporary.error().message});
    }
    return ExclusiveFile{id, std::make_unique<NamedTemporarySink>(id, target, std::move(*temporary))};
}

} // namespace

Result<std::unique_ptr<ByteReader>> open_local_reader(const std::filesystem::path& path) {
    return open_reader_at(AT_FDCWD, path.c_str(), [&path] { return path; });
}

Result<std::shared_ptr<OpenLocalFolder>> open_local_folder(const std::filesystem::path& path) {
    core::UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return std::make_shared<OpenLocalFolder>(OpenLocalFolder{path, std::move(fd)});
}

Result<std::unique_ptr<ByteReader>> open_local_reader_in(const OpenLocalFolder& folder, std::string_view name) {
    const std::string own(name);
    return open_reader_at(folder.fd.get(), own.c_str(),
                          [&] { return std::filesystem::path(joined(folder.path, own)); });
}

Result<ExclusiveFile> create_local_file_exclusive(const LocationId& location, const std::filesystem::path& target,
                                                  LocalTemporary temporary_kind) {
    TAMLORE_TRY_VOID(name_is_free(AT_FDCWD, target.c_str()));
    EntryId id{location, target.native()};
    if (temporary_kind == LocalTemporary::Unnamed && proc_fd_links()) {
        std::filesystem::path folder = target.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        // The file gets the permission bits a new file gets under the process's umask.
        core::UniqueFd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (unnamed) {
            return ExclusiveFile{id, std::make_unique<UnnamedFileSink>(nullptr, target.native(), std::move(unnamed))};
        }
        // A file system without unnamed files (or any other refusal, which the named temporary then meets
        // and reports as it is).
    }
    return named_temporary(id, target);
}

Result<ExclusiveFile> create_local_file_exclusive_in(const LocationId& location,
                                                     const std::shared_ptr<OpenLocalFolder>& folder,
                                                     std::string_view name, LocalTemporary temporary_kind) {
    std::string own(name);
    if (!folder->made_by_this_copy) {
        TAMLORE_TRY_VOID(name_is_free(folder->fd.get(), own.c_str()));
    }
    EntryId id{location, joined(folder->path, own)};
    if (temporary_kind == LocalTemporary::Unnamed && folder->unnamed_files && proc_fd_links()) {
        core::UniqueFd unnamed(::openat(folder->fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (unnamed) {
            return ExclusiveFile{std::move(id),
                                 std::make_unique<UnnamedFileSink>(folder, std::move(own), std::move(unnamed))};
        }
        folder->unnamed_files = false;
    }
    return named_temporary(id, std::filesystem::path(id.opaque));
}

Status remove_local_item(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlink(path.c_str()) == 0 ? Status{} : std::unexpected(provider_error_from_errno(errno));
    }
    std::filesystem::path parent = path.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    core::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return remove_tree_at(parent_fd.get(), path.filename().c_str());
}

} // namespace file_manager
