#pragma once

// Frames on the helper's pipes: a 32-bit little-endian body length, then the body.

#include <editor/fs_agent/body_codec.hpp>
#include <editor/fs_agent/io_error.hpp>

#include <core/try.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace editor::fs_agent {

inline constexpr std::uint64_t max_body_length = 0x20000000;

struct FrameError {
    enum class Kind : std::uint8_t { Io, Truncated, TooLarge, Undecodable };
    Kind kind = Kind::Io;
    IoError io;               // Io
    std::uint64_t length = 0; // TooLarge
    std::string codec_error;  // Undecodable

    static FrameError from_io(IoError error) { return {Kind::Io, std::move(error), 0, {}}; }
    static FrameError truncated() { return {Kind::Truncated, {}, 0, {}}; }
    static FrameError too_large(std::uint64_t length) { return {Kind::TooLarge, {}, length, {}}; }
    static FrameError undecodable(std::string error) { return {Kind::Undecodable, {}, 0, std::move(error)}; }

    std::string text() const;
};

// Bodies longer than this are read in two steps: this much first, and then, for a byte string
// that ends the body (a file's contents), the rest straight into the buffer the caller keeps.
inline constexpr std::size_t frame_head_bytes = std::size_t{64} << 10;
// A body buffer that grew past this for one frame gives its memory back after it.
inline constexpr std::size_t kept_body_bytes = std::size_t{1} << 20;

// A reusable body buffer that grows without clearing what it holds, since every frame
// overwrites it.
class BodyBuffer {
  public:
    void resize(std::size_t size);
    // Like resize, keeping the bytes held so far.
    void grow_keeping(std::size_t size);
    // Gives the memory back when more than `limit` bytes are held.
    void release_above(std::size_t limit);
    std::size_t capacity() const { return capacity_; }
    std::uint8_t* data() { return data_.get(); }
    std::span<const std::uint8_t> view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Where frames are read from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads at least one byte, or 0 at the end of the stream; interrupted reads are retried.
    virtual std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) = 0;
};

// Reads straight from a descriptor (not owned); one that does not block is waited for.
class FdSource : public ByteSource {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) override;

  private:
    int fd_;
};

// Reads from a descriptor (not owned) through a buffer; reads larger than the buffer bypass it,
// each taking at most `largest_read` bytes.
class BufferedFdSource : public ByteSource {
  public:
    BufferedFdSource(int fd, std::size_t capacity, std::size_t largest_read = SIZE_MAX);
    std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) override;
    // Bytes read from the descriptor and not yet taken.
    std::size_t buffered() const { return end_ - start_; }
    // Whether a read can start now without waiting for its first byte: bytes are buffered, or the
    // descriptor, which must not block, gave bytes, its end or a failure to one read into the buffer.
    bool ready_without_waiting();

  private:
    int fd_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_;
    std::size_t largest_read_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Encodes a record into one complete frame (header and body).
template <typename Record> std::expected<Bytes, FrameError> encode_frame(const Record& record) {
    Bytes frame(4, 0);
    BodyWriter writer(frame);
    encode(writer, record);
    if (!writer.ok()) {
        return std::unexpected(FrameError::undecodable(writer.error()));
    }
    const std::uint64_t length = frame.size() - 4;
    if (length > max_body_length) {
        return std::unexpected(FrameError::too_large(length));
    }
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return frame;
}

// Writes all bytes with as many calls as the descriptor needs; interrupted writes are retried.
std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes);

template <typename Record> std::expected<void, FrameError> write_frame(int fd, const Record& record) {
    auto frame = TAMLORE_TRY(encode_frame(record));
    if (auto written = write_all(fd, frame); !written) {
        return std::unexpected(FrameError::from_io(written.error()));
    }
    return {};
}

// A frame's header: its body length, or nothing at a clean end of stream.
std::expected<std::optional<std::uint64_t>, FrameError> read_frame_header(ByteSource& source);
// Exactly `size` bytes of a body.
std::expected<void, FrameError> read_body_part(ByteSource& source, std::uint8_t* into, std::size_t size);
// Reads and drops `size` bytes of a body.
std::expected<void, FrameError> skip_body_part(ByteSource& source, std::uint64_t size);

// The part of a body still in the source, for a BodyReader that holds only its first part.
class SourceTail : public BodyTail {
  public:
    SourceTail(ByteSource& source, std::uint64_t body_length) : source_(source), body_length_(body_length) {}
    std::uint64_t body_length() const override { return body_length_; }
    bool fill(std::uint8_t* into, std::size_t size) override;
    const std::optional<FrameError>& error() const { return error_; }

  private:
    ByteSource& source_;
    std::uint64_t body_length_;
    std::optional<FrameError> error_;
};

template <typename Record> std::expected<Record, FrameError> decode_body(BodyReader& reader) {
    Record record;
    decode(reader, record);
    if (!reader.ok()) {
        return std::unexpected(FrameError::undecodable(reader.error()));
    }
    return record;
}

// Reads one record; nothing at a clean end of stream. Bytes after the record are ignored.
template <typename Record>
std::expected<std::optional<Record>, FrameError> read_frame(ByteSource& source, BodyBuffer& body) {
    auto header = TAMLORE_TRY(read_frame_header(source));
    if (!header) {
        return std::optional<Record>();
    }
    const std::uint64_t length = *header;
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(length, frame_head_bytes));
    body.resize(head);
    TAMLORE_TRY_VOID(read_body_part(source, body.data(), head));
    if (head < length) {
        SourceTail tail(source, length);
        BodyReader reader(body.view(), tail);
        auto record = decode_body<Record>(reader);
        if (tail.error()) {
            return std::unexpected(*tail.error());
        }
        if (!reader.needs_whole_body()) {
            if (record && !reader.took_tail()) {
                TAMLORE_TRY_VOID(skip_body_part(source, length - head));
            }
            return std::optional<Record>(TAMLORE_TRY(std::move(record)));
        }
        body.grow_keeping(static_cast<std::size_t>(length));
        TAMLORE_TRY_VOID(read_body_part(source, body.data() + head, body.size() - head));
    }
    BodyReader reader(body.view());
    auto record = decode_body<Record>(reader);
    body.release_above(kept_body_bytes);
    return std::optional<Record>(TAMLORE_TRY(std::move(record)));
}

} // namespace editor::fs_agent
