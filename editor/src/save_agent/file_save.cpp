#include <editor/save_agent/file_save.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::save_agent {

FailureKind failure_kind_for_errno(int error_number) {
    switch (error_number) {
    case ENOENT: return FailureKind::NotFound;
    case EACCES:
    case EPERM: return FailureKind::PermissionDenied;
    case EEXIST: return FailureKind::AlreadyExists;
    case ENOSPC:
    case EDQUOT: return FailureKind::StorageFull;
    case EROFS: return FailureKind::ReadOnlyFilesystem;
    case EISDIR: return FailureKind::IsADirectory;
    case ENOTDIR: return FailureKind::NotADirectory;
    default: return FailureKind::Other;
    }
}

FileFailure FileFailure::from_errno(int error_number) {
    char buffer[256];
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    return {failure_kind_for_errno(error_number), error_number,
            fmt::format("{} (os error {})", description, error_number)};
}

std::string display_path(std::string_view path) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(path.data());
    std::size_t i = 0;
    while (i < path.size()) {
        const unsigned char c = s[i];
        std::size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool valid = length != 0 && i + length <= path.size() && !(length == 2 && c < 0xc2);
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xc0) == 0x80;
        }
        if (valid && length == 3) {
            const unsigned point = (c & 0x0fU) << 12 | (s[i + 1] & 0x3fU) << 6;
            valid = point >= 0x800 && (point < 0xd800 || point > 0xdfff);
        }
        if (valid && length == 4) {
            const unsigned point = (c & 0x07U) << 18 | (s[i + 1] & 0x3fU) << 12;
            valid = point >= 0x10000 && point <= 0x10ffff;
        }
        if (valid) {
            out.append(path.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

namespace file {

namespace {

std::atomic<std::uint64_t> temporary_counter{0};

std::string parent_folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return "document";
    }
    return display_path(name);
}

// The file-creation mask, read without changing it (changing it would race other threads).
mode_t creation_mask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

SaveError io_error(const std::string& target, FileFailure failure) {
    return SaveError{SaveError::Io{target, std::move(failure)}};
}

std::expected<void, FileFailure> write_everything(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(FileFailure::from_errno(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, FileFailure> flush_to_device(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return std::unexpected(FileFailure::from_errno(errno));
        }
    }
    return {};
}

void flush_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string write_destination(const std::string& target) {
    std::string path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            return path;
        }
        link.resize(static_cast<std::size_t>(length));
        path = link.starts_with('/') ? link : parent_folder(path) + "/" + link;
    }
    return path;
}

std::expected<Temporary, FileFailure> create_temporary(const std::string& target) {
    const std::string folder = parent_folder(target);
    const std::string name = base_name(target);
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        const std::uint64_t n = temporary_counter.fetch_add(1);
        std::string path = fmt::format("{}/.{}.tamlore-text-{}-{}.tmp", folder == "/" ? "" : folder, name, ::getpid(), n);
        // Only the owner may open it until the final permissions are set just before the rename.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            return Temporary{fd, std::move(path)};
        }
        if (errno != EEXIST) {
            return std::unexpected(FileFailure::from_errno(errno));
        }
    }
    return std::unexpected(FileFailure{FailureKind::AlreadyExists, std::nullopt, "could not allocate a unique temporary file"});
}

std::expected<void, SaveError> save(const text::TextDocument& document, const std::string& target) {
    auto bytes = document.to_bytes();
    if (!bytes) {
        return std::unexpected(SaveError{SaveError::Encode{bytes.error()}});
    }
    return save_bytes(*bytes, target);
}

std::expected<void, SaveError> save_bytes(std::string_view bytes, const std::string& target) {
    const std::string destination = write_destination(target);
    mode_t permissions = 0666 & ~creation_mask();
    struct stat status {};
    if (::stat(destination.c_str(), &status) == 0) {
        permissions = status.st_mode & 07777;
    }
    auto temporary = create_temporary(destination);
    if (!temporary) {
        return std::unexpected(io_error(target, std::move(temporary.error())));
    }
    const auto give_up = [&](FileFailure failure) {
        if (temporary->fd >= 0) {
            ::close(temporary->fd);
        }
        ::unlink(temporary->path.c_str());
        return std::unexpected(io_error(target, std::move(failure)));
    };
    if (auto written = write_everything(temporary->fd, bytes); !written) {
        return give_up(written.error());
    }
    if (auto flushed = flush_to_device(temporary->fd); !flushed) {
        return give_up(flushed.error());
    }
    if (::fchmod(temporary->fd, permissions) != 0) {
        return give_up(FileFailure::from_errno(errno));
    }
    const int fd = temporary->fd;
    temporary->fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return give_up(FileFailure::from_errno(errno));
    }
    if (::rename(temporary->path.c_str(), destination.c_str()) != 0) {
        return give_up(FileFailure::from_errno(errno));
    }
    flush_folder(parent_folder(destination));
    return {};
}

} // namespace file
} // namespace editor::save_agent
