#include <core/atomic_file.hpp>
#include <core/unique_fd.hpp>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace core {
namespace {

FileError from_errno(int code) { return FileError{std::strerror(code), code}; }

void sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

} // namespace

std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    std::filesystem::path temp = target;
    temp.replace_filename(target.filename().string() + ".tmp-" + std::to_string(::getpid()));
    return temp;
}

std::filesystem::path unique_temp_path_for(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> next{0};
    std::filesystem::path temp = target;
    temp.replace_filename(target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                          std::to_string(next.fetch_add(1, std::memory_order_relaxed)));
    return temp;
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      mode_t mode) {
    return write_file_atomically(target, bytes, temp_path_for(target), mode);
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      const std::filesystem::path& temp, mode_t mode) {
    if (!target.has_filename()) {
        return std::unexpected(FileError{"path has no file name", 0});
    }
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) {
        return std::unexpected(from_errno(errno));
    }
    auto fail = [&](FileError error) -> std::expected<void, FileError> {
        fd.reset();
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    };
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(from_errno(errno));
        }
        if (n == 0) {
            return fail(FileError{"failed to write whole buffer", 0});
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) {
        return fail(from_errno(errno));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(from_errno(errno));
    }
    if (::close(fd.release()) != 0) {
        // The new content is in place and synced; a close failure changes nothing on disk.
    }
    sync_folder(target.parent_path());
    return {};
}

} // namespace core
