#include <cerrno>
#include <cstdio>
#include <disk/cbm/staging_file.hpp>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace disk::cbm {
namespace {

std::string random_part() {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out;
    for (int i = 0; i < 6; ++i)
        out += alphabet[pick(generator)];
    return out;
}

std::unexpected<IoError> os_error() {
    return std::unexpected(IoError::from_errno(errno));
}

void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Result<StagingFile> StagingFile::create(const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view suffix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto path = (folder.empty() ? std::filesystem::path(".") : folder) /
                    (std::string(prefix) + random_part() + std::string(suffix));
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return StagingFile(std::move(path), fd);
        if (errno != EEXIST)
            return os_error();
    }
    return std::unexpected(IoError::from_errno(EEXIST));
}

Result<StagingFile> staging_file(const std::filesystem::path& folder, std::string_view prefix,
                                 std::string_view suffix) {
    return StagingFile::create(folder, prefix, suffix);
}

StagingFile::StagingFile(StagingFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      published_(std::exchange(other.published_, true)) {}

StagingFile::~StagingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!published_ && !path_.empty())
        ::unlink(path_.c_str());
}

Status StagingFile::publish(const std::filesystem::path& destination, Replace replace) {
    if (::fsync(fd_) != 0)
        return os_error();
    int result = replace == Replace::Yes
                     ? ::rename(path_.c_str(), destination.c_str())
                     : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
    if (result != 0)
        return os_error();
    published_ = true;
    sync_folder(destination.parent_path());
    return {};
}

Status sync_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return os_error();
    int result = ::fsync(fd);
    int saved = errno;
    ::close(fd);
    if (result != 0)
        return std::unexpected(IoError::from_errno(saved));
    return {};
}

} // namespace disk::cbm
