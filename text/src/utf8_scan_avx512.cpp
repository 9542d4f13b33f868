// summarize on 64-byte vectors, for processors with AVX-512 byte instructions (chosen at run time). Each
// test gives a 64-bit mask, so the counts are population counts.

#include "processor_features.hpp"
#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

namespace text::detail {
bool has_avx512_scan() {
    return processor::has_avx512_bytes();
}
} // namespace text::detail

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt")

namespace text::detail {

namespace {

inline std::size_t count(__mmask64 mask) {
    return static_cast<std::size_t>(__builtin_popcountll(mask));
}

} // namespace

TextSummary summarize_avx512(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const __m512i limit = _mm512_set1_epi8(-65); // bytes above 0xBF or below 0x80 start a character
    const __m512i feed = _mm512_set1_epi8('\n');
    const __m512i one_byte_breaks = _mm512_set1_epi8(3); // LF, VT, FF, CR: within 3 of LF
    const __m512i nel_last = _mm512_set1_epi8(static_cast<char>(0x85));
    const __m512i nel_first = _mm512_set1_epi8(static_cast<char>(0xC2));
    const __m512i sep_last = _mm512_set1_epi8(static_cast<char>(0xA9));
    const __m512i sep_middle = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i sep_first = _mm512_set1_epi8(static_cast<char>(0xE2));
    const __m512i one = _mm512_set1_epi8(1);
    TextSummary sum;
    sum.bytes = n;
    // The multi-byte breaks are found on the masks, one bit a byte: a mask shifted by one or two bits
    // (with the previous block's last bits shifted in) says what the bytes before each byte were, which
    // costs far less than shifting the bytes themselves across the vector's lanes.
    std::uint64_t prior_nel_first = 0;
    std::uint64_t prior_sep_middle = 0;
    std::uint64_t prior_sep_first = 0;
    auto step = [&](__m512i v) {
        sum.chars += count(_mm512_cmpgt_epi8_mask(v, limit));
        sum.line_feeds += count(_mm512_cmpeq_epi8_mask(v, feed));
        std::uint64_t breaks = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, feed), one_byte_breaks);
        const std::uint64_t nel_firsts = _mm512_cmpeq_epi8_mask(v, nel_first);
        const std::uint64_t sep_middles = _mm512_cmpeq_epi8_mask(v, sep_middle);
        const std::uint64_t sep_firsts = _mm512_cmpeq_epi8_mask(v, sep_first);
        const std::uint64_t after_nel_first = nel_firsts << 1 | prior_nel_first >> 63;
        const std::uint64_t after_sep_middle = sep_middles << 1 | prior_sep_middle >> 63;
        const std::uint64_t two_after_sep_first = sep_firsts << 2 | prior_sep_first >> 62;
        breaks |= _mm512_cmpeq_epi8_mask(v, nel_last) & after_nel_first;
        breaks |= _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, one), sep_last) & after_sep_middle & two_after_sep_first;
        sum.breaks += count(breaks);
        prior_nel_first = nel_firsts;
        prior_sep_middle = sep_middles;
        prior_sep_first = sep_firsts;
    };
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        step(_mm512_loadu_si512(p + i));
    if (i < n) {
        // Continuation bytes pad the last block: they start no character and end no break.
        alignas(64) unsigned char tail[64];
        std::memset(tail, 0x80, sizeof tail);
        std::memcpy(tail, p + i, n - i);
        step(_mm512_load_si512(tail));
    }
    return sum;
}

} // namespace text::detail

#pragma GCC pop_options

#else

namespace text::detail {
bool has_avx512_scan() {
    return false;
}
TextSummary summarize_avx512(std::string_view) {
    core::fatal("AVX-512 counting on a processor without it");
}
} // namespace text::detail

#endif
