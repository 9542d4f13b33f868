#pragma once

// A file whose Read answer is sent straight from its descriptor into the reply pipe (splice), so
// that its bytes are copied once, by the client's read out of the pipe. The file is held under a
// read lease while it is sent: nobody can open it for writing or truncate it until the lease is
// let go, so the size announced in the frame is the size that is sent.

#include <cstdint>
#include <string>

namespace editor::fs_agent {

class HeldFile {
  public:
    HeldFile() = default;
    // Takes the descriptor, which holds the read lease.
    HeldFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Closing the descriptor lets the lease go.
    ~HeldFile();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

    // Takes a read lease on a descriptor opened for reading only; false when the system refuses
    // (the file is open for writing somewhere, belongs to someone else, or its file system has
    // no leases) or when the file lies on a network or user-space file system, where writers
    // elsewhere are not bound by it.
    static bool lease(int fd);

    // Writes all `size()` bytes to `out`: spliced when `out` is a pipe, else copied. False when
    // the file ended early or could not be read, or `out` failed; the frame is then unfinished.
    bool send_to(int out) const;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Files at least this large are sent from their descriptor; smaller ones are read into memory.
inline constexpr std::uint64_t held_file_threshold = std::uint64_t{256} << 10;

} // namespace editor::fs_agent
