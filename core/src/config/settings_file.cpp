#include <core/config/settings_file.hpp>
#include <core/unique_fd.hpp>

#include "json/utf8_check.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace core::config {

std::expected<std::optional<std::string>, std::string> read_settings_text(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return std::optional<std::string>();
        }
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!json::detail::valid_utf8(text)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return std::optional<std::string>(std::move(text));
}

std::expected<void, FileError> write_settings_text(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) {
        target = path;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected(FileError{ec.message(), ec.value()});
    }
    const std::filesystem::path name = target.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(FileError{"config path has no file name", 0});
    }
    return write_file_atomically(folder / name, text);
}

} // namespace core::config
