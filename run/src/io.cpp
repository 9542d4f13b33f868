/*
 * Reads whole files through POSIX calls and reports failures as values instead of exceptions.
 * read_file returns raw bytes, and read_text builds on it by refusing content that is not UTF-8.
 */
#include "run/io.hpp"

#include "run/text.hpp"

#include <core/io_error.hpp>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace run::io {

// Codes from both categories get the shared operating system text; other categories supply their
// own message.
std::string error_text(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return core::os_error_text(error.value());
    return error.message();
}

// Must directly follow the failed call, since a later one may change errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(last_error());
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is tried again.
            if (errno == EINTR)
                continue;
            // Saved before close, which can overwrite errno.
            const auto error = last_error();
            ::close(fd);
            return std::unexpected(error);
        }
        // Zero means end of file; a short read just leads to another round.
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::string ReadError::message() const {
    if (kind == Kind::NotUtf8)
        return "stream did not contain valid UTF-8";
    return error_text(code);
}

std::expected<std::string, ReadError> read_text(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (!bytes)
        return std::unexpected(ReadError{ReadError::Kind::System, bytes.error()});
    if (!text::is_utf8(*bytes))
        return std::unexpected(ReadError{ReadError::Kind::NotUtf8, {}});
    return std::move(*bytes);
}

} // namespace run::io
