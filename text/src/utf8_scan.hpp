#pragma once

// Counting scans over UTF-8 bytes, written as plain loops over fixed blocks so the compiler can vectorise
// them. Line breaks are counted at their last byte: LF, VT, FF, CR (one byte), NEL (C2 85), LS and PS
// (E2 80 A8, E2 80 A9).

#include <text/rope.hpp>

#include <cstddef>
#include <string_view>

namespace text::detail {

inline bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::size_t count_chars(const unsigned char* p, std::size_t n);
std::size_t count_line_feeds(const unsigned char* p, std::size_t n);
// Breaks whose last byte lies in begin..end of the piece starting at base (earlier bytes of the piece are
// looked at for the multi-byte breaks).
std::size_t count_breaks(const unsigned char* base, std::size_t begin, std::size_t end);

// Bytes, characters, breaks and line feeds of a piece in one pass (AVX-512 or AVX2 where the processor has
// them, else SSE2, else a plain loop).
TextSummary summarize(std::string_view bytes);

// The paths behind summarize, for tests that compare them; summarize_avx2 and summarize_avx512 only where
// has_avx2_scan() and has_avx512_scan().
TextSummary summarize_plain(std::string_view bytes);
TextSummary summarize_sse2(std::string_view bytes);
TextSummary summarize_avx2(std::string_view bytes);
TextSummary summarize_avx512(std::string_view bytes);
bool has_avx2_scan();
bool has_avx512_scan();

// The byte index where the k-th character (from 0) of the piece starts; the piece length for k = chars.
std::size_t byte_of_char(std::string_view bytes, std::size_t k);
// The byte index just after the n-th break (n from 1) of the piece.
std::size_t byte_after_break(std::string_view bytes, std::size_t n);
std::size_t byte_after_line_feed(std::string_view bytes, std::size_t n);

struct ScanPoint {
    std::size_t byte = 0;   // where the scan stopped
    std::size_t chars = 0;  // characters before it
    std::size_t breaks = 0; // line breaks before it
};

// One pass to the start of the k-th character (from 0): its byte and the breaks before it.
ScanPoint scan_to_char(std::string_view bytes, std::size_t k);
// One pass to just after the n-th break (n from 1): the byte and the characters before it.
ScanPoint scan_after_break(std::string_view bytes, std::size_t n);
// The byte just after the first break ending at or after `from`, or none within the piece.
std::size_t next_break_end(std::string_view bytes, std::size_t from);
// The byte just after the last break that ends before `before`, or none (npos) within the piece.
std::size_t previous_break_end(std::string_view bytes, std::size_t before);

// Decodes the character starting at byte i (valid UTF-8 assumed).
char32_t decode_at(std::string_view bytes, std::size_t i);

} // namespace text::detail
