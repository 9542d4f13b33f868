#pragma once

// Frames on the helper's pipes: a 32-bit little-endian body length, then the body.

#include <editor/fs_agent/body_codec.hpp>
#include <editor/fs_agent/io_error.hpp>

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
    IoError io;              // Io
    std::uint64_t length = 0; // TooLarge
    std::string codec_error; // Undecodable

    static FrameError from_io(IoError error) { return {Kind::Io, std::move(error), 0, {}}; }
    static FrameError truncated() { return {Kind::Truncated, {}, 0, {}}; }
    static FrameError too_large(std::uint64_t length) { return {Kind::TooLarge, {}, length, {}}; }
    static FrameError undecodable(std::string error) { return {Kind::Undecodable, {}, 0, std::move(error)}; }

    std::string text() const;
};

// A reusable body buffer that grows without clearing what it holds, since every frame
// overwrites it.
class BodyBuffer {
public:
    void resize(std::size_t size);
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

// Reads straight from a descriptor (not owned).
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) override;

private:
    int fd_;
};

// Reads from a descriptor (not owned) through a buffer; reads larger than the buffer bypass it.
class BufferedFdSource : public ByteSource {
public:
    BufferedFdSource(int fd, std::size_t capacity);
    std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) override;

private:
    int fd_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_;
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
    auto frame = encode_frame(record);
    if (!frame) {
        return std::unexpected(frame.error());
    }
    if (auto written = write_all(fd, *frame); !written) {
        return std::unexpected(FrameError::from_io(written.error()));
    }
    return {};
}

// Reads one frame's body into `body`: true when a frame arrived, false at a clean end of stream.
std::expected<bool, FrameError> read_frame_body(ByteSource& source, BodyBuffer& body);

// Reads one record; nothing at a clean end of stream.
template <typename Record>
std::expected<std::optional<Record>, FrameError> read_frame(ByteSource& source, BodyBuffer& body) {
    auto arrived = read_frame_body(source, body);
    if (!arrived) {
        return std::unexpected(arrived.error());
    }
    if (!*arrived) {
        return std::optional<Record>();
    }
    BodyReader reader(body.view());
    Record record;
    decode(reader, record);
    if (!reader.ok()) {
        return std::unexpected(FrameError::undecodable(reader.error()));
    }
    return std::optional<Record>(std::move(record));
}

} // namespace editor::fs_agent
