// summarize on 32-byte vectors, for processors with AVX2 (chosen at run time).

#include "processor_features.hpp"
#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

namespace text::detail {
bool has_avx2_scan() {
    return processor::has_avx2();
}
} // namespace text::detail

#pragma GCC push_options
#pragma GCC target("avx2")

namespace text::detail {

namespace {

// Sums compare masks (0 or -1 per byte); byte lanes are folded into the total before they can overflow.
class WideCounter {
  public:
    WideCounter() {} // defined here so it is built for the vector target
    void add(__m256i mask) { lanes_ = _mm256_sub_epi8(lanes_, mask); }
    void flush() {
        __m256i sums = _mm256_sad_epu8(lanes_, _mm256_setzero_si256());
        __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        total_ +=
            static_cast<std::size_t>(_mm_cvtsi128_si64(half)) + static_cast<std::size_t>(_mm_extract_epi64(half, 1));
        lanes_ = _mm256_setzero_si256();
    }
    std::size_t total() const { return total_; }

  private:
    __m256i lanes_ = _mm256_setzero_si256();
    std::size_t total_ = 0;
};

template <int N> inline __m256i previous(__m256i input, __m256i prior) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prior, input, 0x21), 16 - N);
}

} // namespace

TextSummary summarize_avx2(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    WideCounter chars;
    WideCounter breaks;
    WideCounter feeds;
    const __m256i limit = _mm256_set1_epi8(-65); // bytes above 0xBF or below 0x80 start a character
    const __m256i feed = _mm256_set1_epi8('\n');
    const __m256i first_break = _mm256_set1_epi8('\n');
    const __m256i one_byte_breaks = _mm256_set1_epi8(3); // LF, VT, FF, CR: within 3 of LF
    const __m256i nel_last = _mm256_set1_epi8(static_cast<char>(0x85));
    const __m256i nel_first = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i sep_last = _mm256_set1_epi8(static_cast<char>(0xA9));
    const __m256i sep_middle = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i sep_first = _mm256_set1_epi8(static_cast<char>(0xE2));
    const __m256i one = _mm256_set1_epi8(1);
    __m256i prior = _mm256_setzero_si256();
    auto step = [&](__m256i v) {
        chars.add(_mm256_cmpgt_epi8(v, limit));
        feeds.add(_mm256_cmpeq_epi8(v, feed));
        __m256i from_feed = _mm256_sub_epi8(v, first_break);
        __m256i one_byte = _mm256_cmpeq_epi8(_mm256_min_epu8(from_feed, one_byte_breaks), from_feed);
        __m256i prev1 = previous<1>(v, prior);
        __m256i prev2 = previous<2>(v, prior);
        __m256i nel = _mm256_and_si256(_mm256_cmpeq_epi8(v, nel_last), _mm256_cmpeq_epi8(prev1, nel_first));
        __m256i sep = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(v, one), sep_last),
            _mm256_and_si256(_mm256_cmpeq_epi8(prev1, sep_middle), _mm256_cmpeq_epi8(prev2, sep_first)));
        breaks.add(_mm256_or_si256(one_byte, _mm256_or_si256(nel, sep)));
        prior = v;
    };
    std::size_t i = 0;
    while (i + 32 <= n) {
        // At most 255 blocks between flushes, so no byte lane overflows.
        std::size_t stop = n - i >= 255 * 32 ? i + 255 * 32 : n - (n - i) % 32;
        for (; i < stop; i += 32)
            step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
        chars.flush();
        breaks.flush();
        feeds.flush();
    }
    if (i < n) {
        // Continuation bytes pad the last block: they start no character and end no break.
        alignas(32) unsigned char tail[32];
        std::memset(tail, 0x80, sizeof tail);
        std::memcpy(tail, p + i, n - i);
        step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
        chars.flush();
        breaks.flush();
        feeds.flush();
    }
    return TextSummary{n, chars.total(), breaks.total(), feeds.total()};
}

} // namespace text::detail

#pragma GCC pop_options

#else

namespace text::detail {
bool has_avx2_scan() {
    return false;
}
TextSummary summarize_avx2(std::string_view) {
    core::fatal("AVX2 counting on a processor without it");
}
} // namespace text::detail

#endif
