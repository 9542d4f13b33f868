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

// Reads values from one body. The first failure sticks: later reads return zero values and the
// caller checks ok() once at the end.
class BodyReader {
public:
    explicit BodyReader(std::span<const std::uint8_t> body) : body_(body) {}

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

private:
    std::uint64_t varint(unsigned max_bytes, unsigned last_byte_max, std::string_view what);
    std::span<const std::uint8_t> take(std::uint64_t length, std::string_view what);

    std::span<const std::uint8_t> body_;
    std::size_t position_ = 0;
    std::string error_;
};

bool is_valid_utf8(std::string_view text);

} // namespace editor::fs_agent
