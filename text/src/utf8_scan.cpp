/*
 * Counts characters, line breaks and line feeds in UTF-8 bytes, and turns such counts back into
 * byte offsets. A break is counted at its last byte, by looking back at up to two bytes before it.
 * The searches skip 64-byte blocks by their counts and then walk the block with the answer byte by
 * byte. summarize() makes all the counts in one pass, with a variant picked for the processor; all
 * variants must agree with summarize_plain(). The text is taken to be valid UTF-8.
 */
#include "utf8_scan.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text::detail {

namespace {

// A multiple of 16, so count_chars() handles a block with vector steps alone.
constexpr std::size_t kBlock = 64;

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Counting at the last byte means a break split over two blocks is counted once, in the later one.
// "\r\n" counts as two breaks, since each byte passes the first test.
bool is_break_end(const unsigned char* base, std::size_t i) {
    unsigned char b = base[i];
    // The unsigned subtraction wraps below 0x0A, so one comparison covers 0x0A to 0x0D: 0x09
    // becomes 0xFF and fails.
    if (static_cast<unsigned char>(b - 0x0A) < 4)
        return true;
    // U+0085 is C2 85. The index test keeps the look back inside the text.
    if (b == 0x85)
        return i >= 1 && base[i - 1] == 0xC2;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (b == 0xA8 || b == 0xA9)
        return i >= 2 && base[i - 1] == 0x80 && base[i - 2] == 0xE2;
    return false;
}

} // namespace

#if defined(__SSE2__)

namespace {

inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sums compare masks (0 or -1 per byte) sixteen lanes at a time; the byte lanes are folded into the total
// before they can overflow.
class MaskCounter {
  public:
    void add(__m128i mask) {
        // A matching lane holds -1, so subtracting the mask adds one to it.
        lanes_ = _mm_sub_epi8(lanes_, mask);
        // After 255 masks a lane can hold 255, the most a byte takes; one more could wrap it to 0.
        if (++pending_ == 255)
            flush();
    }
    std::size_t total() {
        flush();
        return total_;
    }

  private:
    void flush() {
        // Adds up the eight lanes of each half into words 0 and 4. A half is at most 8 * 255 =
        // 2040, so reading 16 bits of the upper sum loses nothing.
        __m128i sums = _mm_sad_epu8(lanes_, _mm_setzero_si128());
        total_ +=
            static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        lanes_ = _mm_setzero_si128();
        pending_ = 0;
    }
    __m128i lanes_ = _mm_setzero_si128();
    int pending_ = 0;
    std::size_t total_ = 0;
};

} // namespace

// The comparison is signed: continuation bytes 0x80 to 0xBF are -128 to -65, and every other byte
// is greater than -65.
std::size_t count_chars(const unsigned char* p, std::size_t n) {
    MaskCounter counter;
    std::size_t i = 0;
    const __m128i limit = _mm_set1_epi8(-65); // bytes above 0xBF or below 0x80 start a character
    for (; i + 16 <= n; i += 16)
        counter.add(_mm_cmpgt_epi8(load(p + i), limit));
    std::size_t count = counter.total();
    for (; i < n; ++i)
        count += (p[i] & 0xC0) != 0x80;
    return count;
}

std::size_t count_line_feeds(const unsigned char* p, std::size_t n) {
    MaskCounter counter;
    std::size_t i = 0;
    const __m128i feed = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16)
        counter.add(_mm_cmpeq_epi8(load(p + i), feed));
    std::size_t count = counter.total();
    for (; i < n; ++i)
        count += p[i] == 0x0A;
    return count;
}

// Takes the base pointer and two offsets, not just the block, because a break ending at begin may
// have started before it.
std::size_t count_breaks(const unsigned char* base, std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    std::size_t i = begin;
    // The first two bytes look back before the block; they take the plain path.
    for (; i < end && i < 2; ++i)
        count += is_break_end(base, i);
    MaskCounter counter;
    // Also signed: bytes from 0x80 up are negative and fail the lower bound, so only 0x0A to 0x0D
    // pass both.
    const __m128i below = _mm_set1_epi8(0x09);
    const __m128i above = _mm_set1_epi8(0x0E);
    for (; i + 16 <= end; i += 16) {
        __m128i v = load(base + i);
        counter.add(_mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
        // No high bit set means all sixteen bytes are ASCII, and the longer breaks cannot end
        // here.
        if (_mm_movemask_epi8(v) == 0)
            continue;
        // i is at least 2 here, so both loads stay inside the text.
        __m128i prev = load(base + i - 1);
        __m128i prev2 = load(base + i - 2);
        __m128i nel = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x85))),
                                    _mm_cmpeq_epi8(prev, _mm_set1_epi8(static_cast<char>(0xC2))));
        // Setting the lowest bit turns A8 into A9, so one comparison finds the last byte of both
        // separators.
        __m128i sep =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(static_cast<char>(0xA9))),
                          _mm_and_si128(_mm_cmpeq_epi8(prev, _mm_set1_epi8(static_cast<char>(0x80))),
                                        _mm_cmpeq_epi8(prev2, _mm_set1_epi8(static_cast<char>(0xE2)))));
        counter.add(_mm_or_si128(nel, sep));
    }
    count += counter.total();
    for (; i < end; ++i)
        count += is_break_end(base, i);
    return count;
}

#else

std::size_t count_chars(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += (p[i] & 0xC0) != 0x80;
    return count;
}

std::size_t count_line_feeds(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += p[i] == 0x0A;
    return count;
}

std::size_t count_breaks(const unsigned char* base, std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i)
        count += is_break_end(base, i);
    return count;
}

#endif

// The byte-by-byte form of the counts; a break whose first bytes lie before the given text is not
// seen.
TextSummary summarize_plain(std::string_view bytes) {
    const unsigned char* p = bytes_of(bytes);
    TextSummary sum;
    sum.bytes = bytes.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        sum.chars += !is_continuation(p[i]);
        sum.breaks += is_break_end(p, i);
        sum.line_feeds += p[i] == '\n';
    }
    return sum;
}

#if defined(__SSE2__)

TextSummary summarize_sse2(std::string_view bytes) {
    const unsigned char* p = bytes_of(bytes);
    const std::size_t n = bytes.size();
    MaskCounter chars;
    MaskCounter breaks;
    MaskCounter feeds;
    const __m128i limit = _mm_set1_epi8(-65); // bytes above 0xBF or below 0x80 start a character
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i below = _mm_set1_epi8(0x09);
    const __m128i above = _mm_set1_epi8(0x0E);
    const __m128i nel_last = _mm_set1_epi8(static_cast<char>(0x85));
    const __m128i nel_first = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i sep_last = _mm_set1_epi8(static_cast<char>(0xA9));
    const __m128i sep_middle = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i sep_first = _mm_set1_epi8(static_cast<char>(0xE2));
    // Zeros stand for the bytes before the text, so nothing in the first block can complete a
    // break begun earlier.
    __m128i prior = _mm_setzero_si128();
    auto step = [&](__m128i v) {
        chars.add(_mm_cmpgt_epi8(v, limit));
        feeds.add(_mm_cmpeq_epi8(v, feed));
        __m128i one_byte = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        // The one and two bytes before each lane, the first ones from the previous block.
        __m128i prev1 = _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(prior, 15));
        // The right shift by 14 brings the last two bytes of the previous block to lanes 0 and 1,
        // which the left shift leaves zero.
        __m128i prev2 = _mm_or_si128(_mm_slli_si128(v, 2), _mm_srli_si128(prior, 14));
        __m128i nel = _mm_and_si128(_mm_cmpeq_epi8(v, nel_last), _mm_cmpeq_epi8(prev1, nel_first));
        __m128i sep = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), sep_last),
                                    _mm_and_si128(_mm_cmpeq_epi8(prev1, sep_middle), _mm_cmpeq_epi8(prev2, sep_first)));
        breaks.add(_mm_or_si128(one_byte, _mm_or_si128(nel, sep)));
        // Must come last, as the shifts above need the block before this one.
        prior = v;
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        step(load(p + i));
    if (i < n) {
        // Continuation bytes pad the last block: they start no character and end no break.
        alignas(16) unsigned char tail[16];
        // The rest is copied into a full block so that the load does not read past the end of the
        // text.
        std::memset(tail, 0x80, sizeof tail);
        std::memcpy(tail, p + i, n - i);
        step(load(tail));
    }
    // The byte count comes from n, so the padding does not enter it.
    return TextSummary{n, chars.total(), breaks.total(), feeds.total()};
}

#else

TextSummary summarize_sse2(std::string_view bytes) {
    return summarize_plain(bytes);
}

#endif

TextSummary summarize(std::string_view bytes) {
    // Chosen on the first call, widest first, and kept; initialization of a local static is
    // thread-safe.
    static const auto chosen = has_avx512_scan() ? summarize_avx512 : has_avx2_scan() ? summarize_avx2 : summarize_sse2;
    return chosen(bytes);
}

// Byte offset of character k, counted from 0; the size if the text has no such character.
std::size_t byte_of_char(std::string_view bytes, std::size_t k) {
    const unsigned char* p = bytes_of(bytes);
    std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i + kBlock <= n) {
        std::size_t c = count_chars(p + i, kBlock);
        // A block is skipped if its characters only reach k: with 64 ASCII bytes and k = 64,
        // character 64 starts right behind the block.
        if (seen + c > k)
            break;
        seen += c;
        i += kBlock;
    }
    for (; i < n; ++i) {
        if (!is_continuation(p[i])) {
            if (seen == k)
                return i;
            ++seen;
        }
    }
    return n;
}

std::size_t byte_after_break(std::string_view bytes, std::size_t n) {
    if (n == 0)
        return 0;
    const unsigned char* p = bytes_of(bytes);
    std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i + kBlock <= size) {
        std::size_t c = count_breaks(p, i, i + kBlock);
        // Here reaching n is enough to stop, since the nth break, counted from 1, then ends inside
        // this block.
        if (seen + c >= n)
            break;
        seen += c;
        i += kBlock;
    }
    for (; i < size; ++i) {
        if (is_break_end(p, i) && ++seen == n)
            return i + 1;
    }
    return size;
}

// Gives the offset behind the nth line feed, 0 for n = 0, and the size if there are fewer. One
// byte identifies a line feed, so memchr can jump from hit to hit.
std::size_t byte_after_line_feed(std::string_view bytes, std::size_t n) {
    if (n == 0)
        return 0;
    const char* p = bytes.data();
    std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i < size) {
        const void* hit = std::memchr(p + i, '\n', size - i);
        if (hit == nullptr)
            return size;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - p) + 1;
        if (++seen == n)
            return i;
    }
    return size;
}

// Like byte_of_char(), but also counts the breaks that end before the character. Both counts must
// advance over the same blocks.
ScanPoint scan_to_char(std::string_view bytes, std::size_t k) {
    const unsigned char* p = bytes_of(bytes);
    std::size_t n = bytes.size();
    ScanPoint at;
    while (at.byte + kBlock <= n) {
        std::size_t c = count_chars(p + at.byte, kBlock);
        if (at.chars + c > k)
            break;
        at.chars += c;
        at.breaks += count_breaks(p, at.byte, at.byte + kBlock);
        at.byte += kBlock;
    }
    for (; at.byte < n; ++at.byte) {
        if (!is_continuation(p[at.byte])) {
            // Tested before this byte's own break is counted: for "a\nb" and k = 1 the result is
            // byte 1 with no breaks.
            if (at.chars == k)
                return at;
            ++at.chars;
        }
        at.breaks += is_break_end(p, at.byte);
    }
    return at;
}

ScanPoint scan_after_break(std::string_view bytes, std::size_t n) {
    const unsigned char* p = bytes_of(bytes);
    std::size_t size = bytes.size();
    ScanPoint at;
    if (n == 0)
        return at;
    while (at.byte + kBlock <= size) {
        std::size_t b = count_breaks(p, at.byte, at.byte + kBlock);
        if (at.breaks + b >= n)
            break;
        at.breaks += b;
        at.chars += count_chars(p + at.byte, kBlock);
        at.byte += kBlock;
    }
    for (; at.byte < size; ++at.byte) {
        // The character is counted before the break test, so the break itself is included:
        // "ab\ncd" with n = 1 gives byte 3, 3 characters and 1 break.
        at.chars += !is_continuation(p[at.byte]);
        if (is_break_end(p, at.byte) && ++at.breaks == n) {
            ++at.byte;
            return at;
        }
    }
    return at;
}

// Returns the offset behind the first break whose last byte is at or after from, even if the break
// starts before it.
std::size_t next_break_end(std::string_view bytes, std::size_t from) {
    const unsigned char* p = bytes_of(bytes);
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (is_break_end(p, i))
            return i + 1;
    }
    return std::string_view::npos;
}

std::size_t previous_break_end(std::string_view bytes, std::size_t before) {
    const unsigned char* p = bytes_of(bytes);
    // A break ending exactly at before counts: "a\nb" with before 2 gives 2. before must not
    // exceed the size.
    for (std::size_t i = before; i > 0; --i) {
        if (is_break_end(p, i - 1))
            return i;
    }
    return std::string_view::npos;
}

// i must be at the first byte of a complete character; neither is checked. The first byte's value
// gives the length, and each later byte adds six bits: C2 85 gives (2 << 6) | 5 = 0x85.
char32_t decode_at(std::string_view bytes, std::size_t i) {
    const unsigned char* p = bytes_of(bytes);
    unsigned char b = p[i];
    if (b < 0x80)
        return b;
    if (b < 0xE0)
        return (char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
    if (b < 0xF0)
        return (char32_t(b & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    return (char32_t(b & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) | (char32_t(p[i + 2] & 0x3F) << 6) |
           (p[i + 3] & 0x3F);
}

} // namespace text::detail
