// summarize on 64-byte vectors, for processors with AVX-512 byte instructions (chosen at run time). Each
// test gives a 64-bit mask, so the counts are population counts.

#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

namespace text::detail {
bool has_avx512_scan() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
} // namespace text::detail

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt")

namespace text::detail {

namespace {

// The input shifted by n bytes, the first n taken from the end of the previous input: each 16-byte lane is
// joined to the lane before it (the first to the prior input's last lane).
template <int N> inline __m512i previous(__m512i input, __m512i prior) {
    const __m512i lanes_before = _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13);
    return _mm512_alignr_epi8(input, _mm512_permutex2var_epi64(prior, lanes_before, input), 16 - N);
}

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
    __m512i prior = _mm512_setzero_si512();
    auto step = [&](__m512i v) {
        sum.chars += count(_mm512_cmpgt_epi8_mask(v, limit));
        sum.line_feeds += count(_mm512_cmpeq_epi8_mask(v, feed));
        __mmask64 one_byte = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, feed), one_byte_breaks);
        __m512i prev1 = previous<1>(v, prior);
        __mmask64 nel = _mm512_cmpeq_epi8_mask(v, nel_last) & _mm512_cmpeq_epi8_mask(prev1, nel_first);
        __mmask64 sep = _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, one), sep_last) &
                        _mm512_cmpeq_epi8_mask(prev1, sep_middle) &
                        _mm512_cmpeq_epi8_mask(previous<2>(v, prior), sep_first);
        sum.breaks += count(one_byte | nel | sep);
        prior = v;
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
