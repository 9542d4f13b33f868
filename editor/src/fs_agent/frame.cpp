/*
 * Reads frames, each a four-byte length followed by a body, from byte sources, and writes raw
 * bytes to descriptors. A caller takes the header first, then must read or skip exactly that many
 * body bytes, or the next header is read from the wrong place. Interrupted calls and non-blocking
 * descriptors that are not ready are dealt with here, so callers see only bytes, the end of the
 * stream or a real error.
 */
#include <editor/fs_agent/frame.hpp>

#include <core/try.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

namespace editor::fs_agent {

std::string FrameError::text() const {
    switch (kind) {
    case Kind::Io:
        return io.message;
    case Kind::Truncated:
        return "the message ended part-way";
    case Kind::TooLarge:
        return fmt::format("the message claims to be {} bytes", length);
    case Kind::Undecodable:
        return fmt::format("the message could not be decoded: {}", codec_error);
    }
    return {};
}

// Growing drops the old contents; shrinking keeps the allocation, so later frames up to that
// capacity need no new one.
void BodyBuffer::resize(std::size_t size) {
    if (size > capacity_) {
        // Default-initialised: the bytes are about to be overwritten by the frame.
        data_.reset(new std::uint8_t[size]);
        capacity_ = size;
    }
    size_ = size;
}

void BodyBuffer::grow_keeping(std::size_t size) {
    if (size > capacity_) {
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[size]);
        // Copies only the `size_` bytes in use, so `size_` must still hold the old value here.
        // Bytes past it stay uninitialised until the caller fills them.
        std::copy(data_.get(), data_.get() + size_, grown.get());
        data_ = std::move(grown);
        capacity_ = size;
    }
    size_ = size;
}

// Frees the whole block instead of trimming it, contents included, so one huge frame does not hold
// memory for good. A capacity equal to the limit is kept.
void BodyBuffer::release_above(std::size_t limit) {
    if (capacity_ > limit) {
        data_.reset();
        capacity_ = 0;
        size_ = 0;
    }
}

// Blocks until something arrives, even on a non-blocking descriptor. For a non-zero `size`, a
// result of 0 means the stream ended.
std::expected<std::size_t, IoError> FdSource::read_some(std::uint8_t* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd_, POLLIN, 0};
            while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
            }
            continue;
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::from_errno(errno));
        }
    }
}

// Needs a non-blocking descriptor, as the read would otherwise wait. The buffer may be overwritten
// from its beginning because it is known to be empty here.
bool BufferedFdSource::ready_without_waiting() {
    if (start_ != end_) {
        return true;
    }
    ssize_t got = -1;
    do {
        got = ::read(fd_, buffer_.get(), capacity_);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        start_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    // The end of the stream and hard errors count as ready too: the next `read_some` meets them
    // without waiting.
    return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

BufferedFdSource::BufferedFdSource(int fd, std::size_t capacity, std::size_t largest_read)
    : fd_(fd), buffer_(new std::uint8_t[capacity]), capacity_(capacity),
      largest_read_(std::max(largest_read, capacity)) {}

std::expected<std::size_t, IoError> BufferedFdSource::read_some(std::uint8_t* into, std::size_t size) {
    // A large read with nothing buffered goes straight to the caller's memory and saves a copy.
    // Buffered bytes must be handed out first, or the stream would get out of order.
    if (start_ == end_ && size >= capacity_) {
        return FdSource(fd_).read_some(into, std::min(size, largest_read_));
    }
    if (start_ == end_) {
        auto got = FdSource(fd_).read_some(buffer_.get(), capacity_);
        if (!got || *got == 0) {
            return got;
        }
        start_ = 0;
        end_ = *got;
    }
    // May give less than asked: with 10 bytes buffered and 100 wanted it returns 10, and
    // `read_up_to` comes back for the rest.
    const std::size_t n = std::min(size, end_ - start_);
    std::memcpy(into, buffer_.get() + start_, n);
    start_ += n;
    return n;
}

// On failure part of the bytes may already be written, and the error does not say how many.
std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A non-blocking descriptor that is full: wait until it takes more.
                pollfd ready{fd, POLLOUT, 0};
                while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
                }
                continue;
            }
            return std::unexpected(IoError::from_errno(errno));
        }
        // Without this a descriptor that takes nothing would keep the loop spinning.
        if (written == 0) {
            return std::unexpected(IoError::custom(IoKind::Other, "failed to write whole buffer"));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {

// Reads until `size` bytes arrived or the stream ended; gives how many arrived.
std::expected<std::size_t, IoError> read_up_to(ByteSource& source, std::uint8_t* into, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
        const std::size_t got = TAMLORE_TRY(source.read_some(into + have, size - have));
        if (got == 0) {
            break;
        }
        have += got;
    }
    return have;
}

} // namespace

std::expected<std::optional<std::uint64_t>, FrameError> read_frame_header(ByteSource& source) {
    std::uint8_t header[4];
    auto got = read_up_to(source, header, 4);
    if (!got) {
        return std::unexpected(FrameError::from_io(got.error()));
    }
    // An end before the first header byte is a normal finish, given as an empty optional; an end
    // after one to three bytes is a cut frame.
    if (*got == 0) {
        return std::optional<std::uint64_t>();
    }
    if (*got < 4) {
        return std::unexpected(FrameError::truncated());
    }
    // Lowest byte first: 2C 01 00 00 gives 0x012C, or 300. Widening before the shift keeps a high
    // last byte from reaching an int's sign bit.
    const std::uint64_t length = static_cast<std::uint64_t>(header[0]) | static_cast<std::uint64_t>(header[1]) << 8 |
                                 static_cast<std::uint64_t>(header[2]) << 16 |
                                 static_cast<std::uint64_t>(header[3]) << 24;
    // Refused before the caller sizes a buffer by it; the body is left unread in the stream.
    if (length > max_body_length) {
        return std::unexpected(FrameError::too_large(length));
    }
    return std::optional<std::uint64_t>(length);
}

std::expected<void, FrameError> read_body_part(ByteSource& source, std::uint8_t* into, std::size_t size) {
    auto got = read_up_to(source, into, size);
    if (!got) {
        return std::unexpected(FrameError::from_io(got.error()));
    }
    if (*got < size) {
        return std::unexpected(FrameError::truncated());
    }
    return {};
}

std::expected<void, FrameError> skip_body_part(ByteSource& source, std::uint64_t size) {
    std::uint8_t scrap[4096];
    while (size > 0) {
        // For 10000 bytes the steps are 4096, 4096 and 1808.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof scrap));
        if (auto got = read_body_part(source, scrap, step); !got) {
            return got;
        }
        size -= step;
    }
    return {};
}

bool SourceTail::fill(std::uint8_t* into, std::size_t size) {
    auto got = read_body_part(source_, into, size);
    if (!got) {
        // The caller gets only a bool, so the reason is kept here.
        error_ = got.error();
        return false;
    }
    return true;
}

} // namespace editor::fs_agent
