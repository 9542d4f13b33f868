#include "local_io.hpp"

#include <file_manager/sources/local_provider.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_manager {
namespace {

class FdReader final : public ByteReader {
  public:
    explicit FdReader(core::UniqueFd fd) : fd_(std::move(fd)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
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

  private:
    core::UniqueFd fd_;
};

class LocalSink final : public FileSink {
  public:
    LocalSink(EntryId id, core::UniqueFd fd) : id_(std::move(id)), fd_(std::move(fd)) {}

    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (!fd_) {
            return fail(ProviderErrorKind::Other, "the file is already closed");
        }
        while (true) {
            const ssize_t put = ::write(fd_.get(), bytes.data(), bytes.size());
            if (put >= 0) {
                return static_cast<std::size_t>(put);
            }
            if (errno != EINTR) {
                return std::unexpected(provider_error_from_errno(errno));
            }
        }
    }

    // The bytes already carry their final name; what remains is to know they reached the disk.
    Status finish() override {
        if (!fd_) {
            return fail(ProviderErrorKind::Other, "the file is already closed");
        }
        if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        if (::close(fd_.release()) != 0 && errno != EINTR) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        return {};
    }

    Result<std::optional<EntryId>> abandon() override {
        if (!fd_) {
            return std::optional<EntryId>();
        }
        struct stat own {};
        if (::fstat(fd_.get(), &own) != 0) {
            return std::unexpected(provider_error_from_errno(errno));
        }
        fd_.reset();
        struct stat now {};
        if (::lstat(id_.opaque.c_str(), &now) != 0) {
            if (errno == ENOENT) {
                return std::optional<EntryId>();
            }
            return std::unexpected(provider_error_from_errno(errno));
        }
        if (S_ISREG(now.st_mode) && now.st_dev == own.st_dev && now.st_ino == own.st_ino) {
            return std::optional(id_);
        }
        return std::optional<EntryId>();
    }

  private:
    EntryId id_;
    core::UniqueFd fd_;
};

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

std::unique_ptr<ByteReader> make_fd_reader(core::UniqueFd fd) { return std::make_unique<FdReader>(std::move(fd)); }

Result<std::unique_ptr<ByteReader>> open_local_reader(const std::filesystem::path& path) {
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(ProviderErrorKind::Unsupported, fmt::format("Not a regular file: {}", core::path_text(path)));
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return make_fd_reader(std::move(fd));
}

std::unique_ptr<FileSink> make_local_sink(EntryId id, core::UniqueFd fd) {
    return std::make_unique<LocalSink>(std::move(id), std::move(fd));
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
