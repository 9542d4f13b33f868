#pragma once

// The compact varint body encoding shared by the read helper and its client: values follow one
// another in field order with no names, tags or padding.

#include <editor/fs_agent/byte_allocator.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor::fs_agent {

using Bytes = std::vector<std::uint8_t, ByteAllocator<std::uint8_t>>;

class BodyWriter {
  public:
    explicit BodyWriter(Bytes& out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void varint(std::uint64_t value);
    void i32(std::int32_t value);
    void i64(std::int64_t value);
    void boolean(bool value) { u8(value ? 1 : 0); }
    // The index of a tagged union's alternative.
    void tag(std::uint32_t index) { varint(index); }
    void bytes(std::span<const std::uint8_t> value);
    void bytes(std::string_view value);
    // UTF-8 text; text that is not UTF-8 marks the writer as failed.
    void text(std::string_view value);
    void raw(std::span<const std::uint8_t> value);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string message);

  private:
    Bytes& out_;
    std::string error_;
};

// The rest of a body whose first part is at hand: a large byte string at a body's end (a file's
// contents) is read from it straight into the buffer handed to the caller, never through the
// frame's own buffer.
class BodyTail {
  public:
    virtual ~BodyTail() = default;
    // The whole body's length, the part at hand included.
    virtual std::uint64_t body_length() const = 0;
    // Reads exactly `size` bytes of what follows the part at hand; false on failure.
    virtual bool fill(std::uint8_t* into, std::size_t size) = 0;
};

// Reads values from one body. The first failure sticks: later reads return zero values and the
// caller checks ok() once at the end.
class BodyReader {
  public:
    explicit BodyReader(std::span<const std::uint8_t> body) : body_(body) {}
    // Only the body's first part is at hand; a byte string ending the body comes from `tail`.
    BodyReader(std::span<const std::uint8_t> head, BodyTail& tail) : body_(head), tail_(&tail) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int32_t i32();
    std::int64_t i64();
    bool boolean();
    // Reads an optional's presence byte.
    bool present();
    // Reads an alternative index and refuses one of `count` or more.
    std::uint32_t tag(std::uint32_t count, std::string_view what);
    std::string bytes_as_string();
    Bytes bytes();
    std::string text();
    // Everything not read yet.
    Bytes rest();
    // How many elements a list announces; reads nothing more.
    std::uint64_t count() { return u64(); }
    // How many elements to reserve for a list of `count` elements of about `element_size` bytes.
    std::size_t reservation(std::uint64_t count, std::size_t element_size) const;

    std::size_t remaining() const { return body_.size() - position_; }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string message);
    // With a tail: decoding needed more of the body than was at hand, other than a final byte
    // string. Nothing was taken from the tail; the caller decodes again with the whole body.
    bool needs_whole_body() const { return needs_whole_body_; }
    // With a tail: the tail was read (a byte string ended the body).
    bool took_tail() const { return took_tail_; }

  private:
    std::uint64_t varint(unsigned max_bytes, unsigned last_byte_max, std::string_view what);
    std::span<const std::uint8_t> take(std::uint64_t length, std::string_view what);
    // A byte string of `length` bytes as an owned buffer, from the tail when it ends the body.
    Bytes owned(std::uint64_t length, std::string_view what);
    void ran_out(std::string message);

    std::span<const std::uint8_t> body_;
    std::size_t position_ = 0;
    std::string error_;
    BodyTail* tail_ = nullptr;
    bool needs_whole_body_ = false;
    bool took_tail_ = false;
};

bool is_valid_utf8(std::string_view text);

} // namespace editor::fs_agent
