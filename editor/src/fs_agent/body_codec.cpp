/*
 * Writes and reads the primitive values that message bodies are made of: variable-length integers,
 * flags, tags, byte strings and checked UTF-8 text. The writer appends to a byte buffer. The
 * reader moves position_ forward over a span and keeps the first failure, after which its reads
 * give zero or empty values, so callers can read many fields and check once. A reader may also
 * have a tail, which supplies bytes of the body beyond the span, for a last value that fills the
 * rest.
 */
#include <editor/fs_agent/body_codec.hpp>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace editor::fs_agent {

void BodyWriter::varint(std::uint64_t value) {
    // Low seven bits go first, with the top bit set while more follow: 300 goes out as 0xAC 0x02,
    // and 0 still takes one byte.
    while (value >= 0x80) {
        out_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(value));
}

void BodyWriter::i32(std::int32_t value) {
    auto n = static_cast<std::uint32_t>(value);
    // Folds the sign into bit 0 so that small negatives stay short: -1 becomes 1, 1 becomes 2, -3
    // becomes 5. value >> 31 is all ones for a negative number and zero otherwise.
    varint((n << 1) ^ static_cast<std::uint32_t>(value >> 31));
}

void BodyWriter::i64(std::int64_t value) {
    auto n = static_cast<std::uint64_t>(value);
    varint((n << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

void BodyWriter::bytes(std::span<const std::uint8_t> value) {
    varint(value.size());
    raw(value);
}

void BodyWriter::bytes(std::string_view value) {
    bytes(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

void BodyWriter::text(std::string_view value) {
    if (!is_valid_utf8(value)) {
        fail("a text is not valid UTF-8");
    }
    bytes(value);
}

void BodyWriter::raw(std::span<const std::uint8_t> value) {
    out_.insert(out_.end(), value.begin(), value.end());
}

void BodyWriter::fail(std::string message) {
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

void BodyReader::fail(std::string message) {
    if (error_.empty()) {
        error_ = std::move(message);
    }
    position_ = body_.size();
}

void BodyReader::ran_out(std::string message) {
    // Marks the failure as one that having the whole body might cure. The ok() test must come
    // before fail(), and keeps an earlier error from being marked this way.
    if (tail_ != nullptr && ok()) {
        needs_whole_body_ = true;
    }
    fail(std::move(message));
}

std::uint64_t BodyReader::varint(unsigned max_bytes, unsigned last_byte_max, std::string_view what) {
    if (!ok()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < max_bytes; ++i) {
        if (position_ >= body_.size()) {
            ran_out(fmt::format("the {} runs past the end of the message", what));
            return 0;
        }
        const std::uint8_t byte = body_[position_++];
        // The last permitted byte may hold just the bits that still fit: for 32 bits, four bytes
        // give 28, so the fifth may be at most 0x0f. The limit also rules out a continuation bit
        // there.
        if (i + 1 == max_bytes && byte > last_byte_max) {
            fail(fmt::format("the {} overflows its width", what));
            return 0;
        }
        value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    fail(fmt::format("the {} overflows its width", what));
    return 0;
}

std::uint8_t BodyReader::u8() {
    if (!ok()) {
        return 0;
    }
    if (position_ >= body_.size()) {
        ran_out("a byte runs past the end of the message");
        return 0;
    }
    return body_[position_++];
}

std::uint16_t BodyReader::u16() {
    return static_cast<std::uint16_t>(varint(3, 0x03, "16-bit number"));
}
std::uint32_t BodyReader::u32() {
    return static_cast<std::uint32_t>(varint(5, 0x0f, "32-bit number"));
}
std::uint64_t BodyReader::u64() {
    return varint(10, 0x01, "64-bit number");
}

std::int32_t BodyReader::i32() {
    const auto n = static_cast<std::uint32_t>(varint(5, 0x0f, "32-bit number"));
    // Undoes the writer's folding: 5 gives 2 xor all ones, which is -3.
    return static_cast<std::int32_t>((n >> 1) ^ (~(n & 1) + 1));
}

std::int64_t BodyReader::i64() {
    const std::uint64_t n = varint(10, 0x01, "64-bit number");
    return static_cast<std::int64_t>((n >> 1) ^ (~(n & 1) + 1));
}

bool BodyReader::boolean() {
    const std::uint8_t byte = u8();
    if (byte > 1) {
        fail(fmt::format("a truth value byte is {}, not 0 or 1", byte));
        return false;
    }
    return byte == 1;
}

bool BodyReader::present() {
    const std::uint8_t byte = u8();
    if (byte > 1) {
        fail(fmt::format("an optional value's marker byte is {}, not 0 or 1", byte));
        return false;
    }
    return byte == 1;
}

std::uint32_t BodyReader::tag(std::uint32_t count, std::string_view what) {
    const std::uint32_t index = static_cast<std::uint32_t>(varint(5, 0x0f, "alternative index"));
    // Callers cast the result to an enum or switch on it, so an index at or above `count` must not
    // get through.
    if (ok() && index >= count) {
        fail(fmt::format("{} has no alternative {}", what, index));
        return 0;
    }
    return index;
}

std::span<const std::uint8_t> BodyReader::take(std::uint64_t length, std::string_view what) {
    if (!ok()) {
        return {};
    }
    // Compared in 64 bits before the cast below, so a huge length cannot be cut to a small one.
    // The span returned points into the body and does not own its bytes.
    if (length > remaining()) {
        ran_out(fmt::format("a {} of {} bytes runs past the end of the message", what, length));
        return {};
    }
    auto part = body_.subspan(position_, static_cast<std::size_t>(length));
    position_ += part.size();
    return part;
}

std::string BodyReader::bytes_as_string() {
    auto part = take(u64(), "byte string");
    return std::string(reinterpret_cast<const char*>(part.data()), part.size());
}

Bytes BodyReader::owned(std::uint64_t length, std::string_view what) {
    // The tail is used once, when the value runs beyond the bytes at hand and ends exactly where
    // the whole body ends. With a body of 1000 bytes, 100 at hand and position 20, a length of 980
    // copies 80 and fills 900 straight into the result. Other lengths go through take.
    if (ok() && tail_ != nullptr && !took_tail_ && length > remaining() && length == tail_->body_length() - position_) {
        const std::size_t at_hand = remaining();
        // Default-initialised: every byte is overwritten below.
        Bytes out(static_cast<std::size_t>(length));
        std::copy(body_.begin() + static_cast<std::ptrdiff_t>(position_), body_.end(), out.begin());
        took_tail_ = true;
        position_ = body_.size();
        if (!tail_->fill(out.data() + at_hand, out.size() - at_hand)) {
            fail(fmt::format("a {} of {} bytes could not be read", what, length));
            return {};
        }
        return out;
    }
    auto part = take(length, what);
    return Bytes(part.begin(), part.end());
}

Bytes BodyReader::bytes() {
    return owned(u64(), "byte string");
}

std::string BodyReader::text() {
    auto part = take(u64(), "text");
    std::string value(reinterpret_cast<const char*>(part.data()), part.size());
    if (ok() && !is_valid_utf8(value)) {
        fail("a text is not valid UTF-8");
        return {};
    }
    return value;
}

Bytes BodyReader::rest() {
    if (!ok()) {
        return {};
    }
    // With an unused tail, the rest reaches to the end of the whole body, not just of the span.
    return owned(tail_ != nullptr && !took_tail_ ? tail_->body_length() - position_ : remaining(), "payload");
}

std::size_t BodyReader::reservation(std::uint64_t count, std::size_t element_size) const {
    if (count > remaining()) {
        return 0;
    }
    // Caps the first allocation at about a mebibyte of elements: a size of 24 allows 43690. An
    // element size of 0 counts as 1, which avoids dividing by zero.
    constexpr std::size_t reserve_budget = 1 << 20;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(count, reserve_budget / std::max<std::size_t>(element_size, 1)));
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        std::uint32_t minimum = 0;
        // The lead byte gives the length, the first payload bits and the smallest code point that
        // needs that length. A stray continuation byte falls to the last branch.
        if ((c & 0xe0) == 0xc0) {
            length = 2, point = c & 0x1f, minimum = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3, point = c & 0x0f, minimum = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4, point = c & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (i + length > n) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) {
                return false;
            }
            point = (point << 6) | (s[i + k] & 0x3f);
        }
        // Rejects overlong forms, values past the Unicode range and surrogates: C0 80 decodes to
        // 0, below its minimum of 0x80, and ED A0 80 decodes to 0xD800.
        if (point < minimum || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace editor::fs_agent
