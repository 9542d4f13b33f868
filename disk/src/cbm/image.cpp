/*
 * Holds a whole disk image in memory and, when it keeps a descriptor, writes changed ranges back
 * to the file. Opening loads all bytes at once; bytes_mut then hands out writable spans and
 * records them as dirty, flush writes the dirty ranges, and sync also forces them to storage. An
 * image with neither a descriptor nor the in-memory flag counts as read-only.
 */
#include <cerrno>
#include <core/try.hpp>
#include <disk/cbm/image.hpp>
#include <fcntl.h>
#include <iterator>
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

// The size of data sets how much is requested. Positional reads leave the file offset alone, and
// if the file ends early data shrinks to what was read.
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

// A destructor cannot report failure, so callers that need to know whether the data was written
// must call flush or sync first.
Image::~Image() {
    if (fd_ && !dirty_.empty())
        (void)flush();
}

Result<Image> Image::open(const std::filesystem::path& path, bool writable) {
    core::UniqueFd fd(::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd)
        return os_error();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return os_error();
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > largest_readable)
        return fail(DiskError::InvalidLayout);
    Image image;
    image.data_.resize(static_cast<std::size_t>(info.st_size));
    TAMLORE_TRY_VOID(read_all(fd.get(), image.data_));
    // Only a writable image keeps the descriptor; otherwise it closes on return, and the missing
    // descriptor is what marks the image read-only.
    if (writable)
        image.fd_ = std::move(fd);
    return image;
}

Result<Image> Image::open_read_only(const std::filesystem::path& path) {
    return open(path, false);
}

Result<Image> Image::open_read_write(const std::filesystem::path& path) {
    return open(path, true);
}

// Edits are accepted but stay in memory: the file is opened read-only and flush later succeeds
// without writing.
Result<Image> Image::open_in_memory(const std::filesystem::path& path) {
    auto image = open(path, false);
    if (image)
        image->in_memory_ = true;
    return image;
}

Result<Image> Image::create(const std::filesystem::path& path, std::uint64_t size, bool exclusive) {
    int flags = O_RDWR | O_CLOEXEC | (exclusive ? O_CREAT | O_EXCL : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return os_error();
    // Sets the exact length without first emptying the file, so an existing file keeps its leading
    // bytes, which are then loaded below.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        auto error = os_error();
        ::close(fd);
        return error;
    }
    Image image;
    image.fd_ = core::UniqueFd(fd);
    image.data_.resize(static_cast<std::size_t>(size));
    TAMLORE_TRY_VOID(read_all(fd, image.data_));
    // read_all may have shortened the buffer, so this restores the requested size with zeros.
    image.data_.resize(static_cast<std::size_t>(size), 0);
    return image;
}

Image Image::from_bytes(std::vector<std::uint8_t> bytes) {
    Image image;
    image.data_ = std::move(bytes);
    return image;
}

Image Image::in_memory(std::vector<std::uint8_t> bytes) {
    Image image;
    image.data_ = std::move(bytes);
    image.in_memory_ = true;
    return image;
}

Status Image::check_writability() const {
    if (!fd_ && !in_memory_)
        return fail(DiskError::ReadOnly);
    return {};
}

// The range is marked dirty when the span is handed out, before the caller changes anything, so it
// is written by the next flush even if left unchanged.
std::span<std::uint8_t> Image::bytes_mut(std::size_t offset, std::size_t length) {
    if (fd_)
        dirty_.add(offset, offset + length);
    return std::span(data_).subspan(offset, length);
}

Status Image::flush() {
    if (in_memory_)
        return {};
    if (!fd_)
        return fail(DiskError::ReadOnly);
    for (auto at = dirty_.ranges().begin(); at != dirty_.ranges().end(); ++at) {
        std::size_t begin = at->first;
        const std::size_t end = at->second;
        while (begin < end) {
            ssize_t put = ::pwrite(fd_.get(), data_.data() + begin, end - begin, static_cast<off_t>(begin));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                // What was written need not be written again; the rest stays for the next flush.
                auto error = os_error();
                // If 256 bytes of a range 0 to 512 were written before the error, 256 to 512 is
                // kept, followed by the ranges not yet reached.
                DirtyRanges rest;
                rest.add(begin, end);
                for (auto later = std::next(at); later != dirty_.ranges().end(); ++later)
                    rest.add(later->first, later->second);
                dirty_ = std::move(rest);
                return error;
            }
            begin += static_cast<std::size_t>(put);
        }
    }
    dirty_.clear();
    return {};
}

Status Image::sync() {
    if (in_memory_)
        return {};
    if (auto flushed = flush(); !flushed)
        return flushed;
    // Without a descriptor flush has already failed with ReadOnly, so fsync gets a real one here.
    if (::fsync(fd_.get()) != 0)
        return os_error();
    return {};
}

} // namespace disk::cbm::image
