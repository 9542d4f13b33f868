/*
 * Reads a whole regular file into a string under a byte limit and reports failure as a
 * std::error_code. The file is opened first and its type and size are then taken from the
 * descriptor, so the checks and the reads concern the same file even if the path is replaced
 * meanwhile. Failed system calls keep their errno in the generic category, while the two refusals
 * decided here use a category of their own.
 */
#include <core/read_file.hpp>
#include <core/unique_fd.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

class RefusalCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "read refusal"; }
    std::string message(int value) const override {
        switch (static_cast<ReadRefusal>(value)) {
        case ReadRefusal::NotRegular:
            return "not a regular file";
        case ReadRefusal::TooLarge:
            return "the file is too large";
        }
        return "the file cannot be read";
    }
};

std::error_code last_error() {
    return {errno, std::generic_category()};
}

} // namespace

const std::error_category& read_refusal_category() {
    // Error categories compare by address, so one static instance has to serve every code.
    static const RefusalCategory category;
    return category;
}

std::error_code make_error_code(ReadRefusal refusal) {
    return {static_cast<int>(refusal), read_refusal_category()};
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t max_bytes) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(last_error());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(last_error());
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(std::error_code(EISDIR, std::generic_category()));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(make_error_code(ReadRefusal::NotRegular));
    }
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        return std::unexpected(make_error_code(ReadRefusal::TooLarge));
    }
    std::string bytes;
    // The size is only a hint: files under /proc can report 0, and the loop reads on until read
    // returns 0.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(last_error());
        }
        if (n == 0) {
            return bytes;
        }
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) {
            return std::unexpected(make_error_code(ReadRefusal::TooLarge));
        }
        // bytes never exceeds max_bytes, so the subtraction above cannot wrap: with a limit of 100
        // and 90 held, 10 more are taken and 11 refused.
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace core
