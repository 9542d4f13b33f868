#include "project/file_io.hpp"

#include <core/atomic_file.hpp>
#include <core/unique_fd.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio::project {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

} // namespace

bool metadata_readable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::expected<std::string, std::error_code> read_whole_file(const fs::path& path) {
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(last_error());
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::error_code replace_file(const fs::path& path, std::string_view bytes) {
    fs::path target = path;
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        const fs::path resolved = fs::canonical(path, error);
        if (!error)
            target = resolved;
    }
    mode_t mode = 0666;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    auto written = core::write_file_atomically(target, bytes, mode);
    if (!written) {
        const int code = written.error().code;
        return code ? std::error_code(code, std::generic_category()) : std::make_error_code(std::errc::io_error);
    }
    return {};
}

} // namespace studio::project
