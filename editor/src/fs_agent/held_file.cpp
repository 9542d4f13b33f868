#include <editor/fs_agent/held_file.hpp>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace editor::fs_agent {

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

HeldFile::~HeldFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {

// File systems shared with other machines or served by a program: a lease taken here does not
// stop those others from changing the file, so its size could still change while it is sent.
bool lease_binds_every_writer(int fd) {
    struct statfs facts {};
    if (::fstatfs(fd, &facts) != 0) {
        return false;
    }
    switch (static_cast<std::uint32_t>(facts.f_type)) {
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x65735546: // FUSE
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x47504653: // GPFS
    case 0x0BD00BD0: // Lustre
        return false;
    default:
        return true;
    }
}

} // namespace

bool HeldFile::lease(int fd) {
    return lease_binds_every_writer(fd) && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

namespace {

// The rest of the file from `offset`, copied through a buffer for outputs splice cannot take.
bool copy_rest(int file, int out, std::uint64_t offset, std::uint64_t end) {
    constexpr std::size_t step = std::size_t{1} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(step);
    while (offset < end) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(step, end - offset));
        const ssize_t got = ::pread(file, buffer.get(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(got)) {
            const ssize_t put = ::write(out, buffer.get() + written, static_cast<std::size_t>(got) - written);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            written += static_cast<std::size_t>(put);
        }
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

bool HeldFile::send_to(int out) const {
    loff_t offset = 0;
    const auto end = static_cast<loff_t>(size_);
    while (offset < end) {
        const ssize_t moved =
            ::splice(fd_, &offset, out, nullptr, static_cast<std::size_t>(end - offset), SPLICE_F_MORE);
        if (moved > 0) {
            continue;
        }
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0 && errno == EAGAIN) {
            // A non-blocking pipe that is full: wait until it takes more.
            pollfd ready{out, POLLOUT, 0};
            while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
            }
            continue;
        }
        if (moved < 0 && (errno == EINVAL || errno == ENOSYS)) {
            // Neither end takes splice here (a file system without it, or an output that is no pipe).
            return copy_rest(fd_, out, static_cast<std::uint64_t>(offset), size_);
        }
        // The file ended before its announced size (only when the lease was broken after the
        // system's break time), or reading or writing failed.
        return false;
    }
    return true;
}

} // namespace editor::fs_agent
