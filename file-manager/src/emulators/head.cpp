/*
 * Reads up to the first n bytes of a regular file and reports anything else at that path as an
 * error.
 */
#include <file_manager/emulators/head.hpp>

#include <core/read_file.hpp>
#include <core/unique_fd.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_manager::emulators {

std::expected<std::vector<std::uint8_t>, std::error_code> read_head_len(const std::filesystem::path& path,
                                                                        std::size_t n) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; such a file is then
    // refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    core::UniqueFd file(fd);
    struct stat metadata {};
    // Checking the open descriptor rather than the path ensures that the file tested is the file
    // read.
    if (::fstat(file.get(), &metadata) != 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    if (!S_ISREG(metadata.st_mode))
        return std::unexpected(core::make_error_code(core::ReadRefusal::NotRegular));
    std::vector<std::uint8_t> head(n);
    std::size_t filled = 0;
    while (filled < n) {
        // A read may return less than asked for, so the loop continues until n bytes or the end of
        // the file.
        const ssize_t got = ::read(file.get(), head.data() + filled, n - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // A short file isn't an error: with n = 4, a file of 2 bytes gives a vector of 2.
    head.resize(filled);
    return head;
}

} // namespace file_manager::emulators
