#include "utf8_scan.hpp"

#include <cstring>

namespace text::detail {

namespace {

constexpr std::size_t kBlock = 64;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::size_t count_ascii_breaks(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += static_cast<unsigned char>(p[i] - 0x0A) < 4;
    return count;
}

bool is_break_end(const unsigned char* base, std::size_t i) {
    unsigned char b = base[i];
    if (static_cast<unsigned char>(b - 0x0A) < 4) return true;
    if (b == 0x85) return i >= 1 && base[i - 1] == 0xC2;
    if (b == 0xA8 || b == 0xA9) return i >= 2 && base[i - 1] == 0x80 && base[i - 2] == 0xE2;
    return false;
}

} // namespace

std::size_t count_chars(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += (p[i] & 0xC0) != 0x80;
    return count;
}

std::size_t count_line_feeds(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += p[i] == 0x0A;
    return count;
}

std::size_t count_breaks(const unsigned char* base, std::size_t begin, std::size_t end) {
    std::size_t count = count_ascii_breaks(base + begin, end - begin);
    // Multi-byte breaks end in 0x85, 0xA8 or 0xA9; a quick test spares pure ASCII the slower loop.
    std::size_t high = 0;
    for (std::size_t i = begin; i < end; ++i) high |= base[i];
    if (high & 0x80) {
        for (std::size_t i = begin; i < end; ++i) {
            unsigned char b = base[i];
            if (b == 0x85) {
                count += i >= 1 && base[i - 1] == 0xC2;
            } else if (b == 0xA8 || b == 0xA9) {
                count += i >= 2 && base[i - 1] == 0x80 && base[i - 2] == 0xE2;
            }
        }
    }
    return count;
}

TextSummary summarize(std::string_view bytes) {
    const unsigned char* p = bytes_of(bytes);
    return TextSummary{bytes.size(), count_chars(p, bytes.size()), count_breaks(p, 0, bytes.size()),
                       count_line_feeds(p, bytes.size())};
}

std::size_t byte_of_char(std::string_view bytes, std::size_t k) {
    const unsigned char* p = bytes_of(bytes);
    std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i + kBlock <= n) {
        std::size_t c = count_chars(p + i, kBlock);
        if (seen + c > k) break;
        seen += c;
        i += kBlock;
    }
    for (; i < n; ++i) {
        if (!is_continuation(p[i])) {
            if (seen == k) return i;
            ++seen;
        }
    }
    return n;
}

std::size_t byte_after_break(std::string_view bytes, std::size_t n) {
    if (n == 0) return 0;
    const unsigned char* p = bytes_of(bytes);
    std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i + kBlock <= size) {
        std::size_t c = count_breaks(p, i, i + kBlock);
        if (seen + c >= n) break;
        seen += c;
        i += kBlock;
    }
    for (; i < size; ++i) {
        if (is_break_end(p, i) && ++seen == n) return i + 1;
    }
    return size;
}

std::size_t byte_after_line_feed(std::string_view bytes, std::size_t n) {
    if (n == 0) return 0;
    const char* p = bytes.data();
    std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i < size) {
        const void* hit = std::memchr(p + i, '\n', size - i);
        if (hit == nullptr) return size;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - p) + 1;
        if (++seen == n) return i;
    }
    return size;
}

char32_t decode_at(std::string_view bytes, std::size_t i) {
    const unsigned char* p = bytes_of(bytes);
    unsigned char b = p[i];
    if (b < 0x80) return b;
    if (b < 0xE0) return (char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
    if (b < 0xF0) return (char32_t(b & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    return (char32_t(b & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) | (char32_t(p[i + 2] & 0x3F) << 6) |
           (p[i + 3] & 0x3F);
}

} // namespace text::detail
