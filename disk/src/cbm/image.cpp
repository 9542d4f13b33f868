#include <cerrno>
#include <disk/cbm/image.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace disk::cbm::image {
namespace {

// The largest image is 822400 bytes; anything far larger is not a disk image and is not read.
constexpr std::uint64_t largest_readable = 4u << 20;

std::unexpected<IoError> os_error() {
    return std::unexpected(IoError::from_errno(errno));
}

Status read_all(int fd, std::vector<std::uint8_t>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t got = ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error();
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    data.resize(done);
    return {};
}

} // namespace

Image::~Image() {
    if (fd_ && dirty_begin_ < dirty_end_)
        (void)flush();
}

Result<Image> Image::open(const std::filesystem::path& path, bool writable) {
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return os_error();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        auto error = os_error();
        ::close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > largest_readable) {
        ::close(fd);
        return fail(DiskError::InvalidLayout);
    }
    Image image;
    image.data_.resize(static_cast<std::size_t>(info.st_size));
    if (auto read = read_all(fd, image.data_); !read) {
        ::close(fd);
        return std::unexpected(read.error());
    }
    if (writable)
        image.fd_ = core::UniqueFd(fd);
    else
        ::close(fd);
    return image;
}

Result<Image> Image::open_read_only(const std::filesystem::path& path) {
    return open(path, false);
}

Result<Image> Image::open_read_write(const std::filesystem::path& path) {
    return open(path, true);
}

Result<Image> Image::create(const std::filesystem::path& path, std::uint64_t size, bool exclusive) {
    int flags = O_RDWR | O_CLOEXEC | (exclusive ? O_CREAT | O_EXCL : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return os_error();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        auto error = os_error();
        ::close(fd);
        return error;
    }
    Image image;
    image.fd_ = core::UniqueFd(fd);
    image.data_.resize(static_cast<std::size_t>(size));
    if (auto read = read_all(fd, image.data_); !read)
        return std::unexpected(read.error());
    image.data_.resize(static_cast<std::size_t>(size), 0);
    return image;
}

Image Image::from_bytes(std::vector<std::uint8_t> bytes) {
    Image image;
    image.data_ = std::move(bytes);
    return image;
}

Status Image::check_writability() const {
    if (!fd_)
        return fail(DiskError::ReadOnly);
    return {};
}

std::span<std::uint8_t> Image::bytes_mut(std::size_t offset, std::size_t length) {
    dirty_begin_ = std::min(dirty_begin_, offset);
    dirty_end_ = std::max(dirty_end_, offset + length);
    return std::span(data_).subspan(offset, length);
}

Status Image::flush() {
    if (!fd_)
        return fail(DiskError::ReadOnly);
    while (dirty_begin_ < dirty_end_) {
        ssize_t put = ::pwrite(fd_.get(), data_.data() + dirty_begin_, dirty_end_ - dirty_begin_,
                               static_cast<off_t>(dirty_begin_));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return os_error();
        }
        dirty_begin_ += static_cast<std::size_t>(put);
    }
    dirty_begin_ = SIZE_MAX;
    dirty_end_ = 0;
    return {};
}

Status Image::sync() {
    if (auto flushed = flush(); !flushed)
        return flushed;
    if (::fsync(fd_.get()) != 0)
        return os_error();
    return {};
}

} // namespace disk::cbm::image
