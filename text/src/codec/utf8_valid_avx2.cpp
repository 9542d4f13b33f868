// The vector UTF-8 check, 32 bytes at a time, after Keiser and Lemire's "lookup" method: three 16-entry
// tables indexed by the high nibble of the previous byte, its low nibble and the high nibble of the current
// byte each give a set of possible errors; a byte pair is wrong when all three agree on one. Third and fourth
// bytes of a character are checked by looking two and three bytes back.

#include "utf8_lookup_tables.hpp"
#include "utf8_valid.hpp"
#include "../processor_features.hpp"

#include <core/fatal.hpp>

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

namespace text::codec::utf8_check {
bool has_avx2() {
    return processor::has_avx2();
}
} // namespace text::codec::utf8_check

#pragma GCC push_options
#pragma GCC target("avx2")

namespace text::codec::utf8_check {

namespace {

using namespace lookup;

struct Tables {
    Tables() {} // defined here so it is built for the vector target
    // The lookup tables, repeated in every 16-byte lane.
    __m256i byte_1_high = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte1High)));
    __m256i byte_1_low = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte1Low)));
    __m256i byte_2_high = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte2High)));
    // Bytes above these in the last three places start a character the block does not finish.
    __m256i incomplete_limit =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m256i low_nibble = _mm256_set1_epi8(0x0F);
    __m256i third_byte = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
    __m256i fourth_byte = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
    __m256i high_bit = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i carriage_return = _mm256_set1_epi8('\r');
};

// The input shifted by n bytes, the first n taken from the end of the previous input.
template <int N> inline __m256i previous(__m256i input, __m256i prior) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prior, input, 0x21), 16 - N);
}

inline __m256i high_nibbles(const Tables& t, __m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), t.low_nibble);
}

inline __m256i block_errors(const Tables& t, __m256i input, __m256i prior) {
    __m256i prev1 = previous<1>(input, prior);
    __m256i special =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(t.byte_1_high, high_nibbles(t, prev1)),
                                          _mm256_shuffle_epi8(t.byte_1_low, _mm256_and_si256(prev1, t.low_nibble))),
                         _mm256_shuffle_epi8(t.byte_2_high, high_nibbles(t, input)));
    __m256i must_continue = _mm256_or_si256(_mm256_subs_epu8(previous<2>(input, prior), t.third_byte),
                                            _mm256_subs_epu8(previous<3>(input, prior), t.fourth_byte));
    return _mm256_xor_si256(_mm256_and_si256(must_continue, t.high_bit), special);
}

inline __m256i load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

} // namespace

Utf8Check piece_avx2(const Piece& piece) {
    const Tables t;
    const unsigned char* p = piece.base + piece.begin;
    std::size_t n = piece.end - piece.begin;
    if (!piece.last && n % kBlockBytes != 0)
        core::fatal("UTF-8 check split inside a block");

    alignas(32) unsigned char start[32] = {};
    std::size_t back = piece.begin < 3 ? piece.begin : 3;
    if (back > 0) // an empty piece may have no bytes behind it at all
        std::memcpy(start + 32 - back, p - back, back);
    __m256i prior = load(start);
    __m256i prior_incomplete = _mm256_subs_epu8(prior, t.incomplete_limit);
    __m256i errors = _mm256_setzero_si256();
    __m256i returns = _mm256_setzero_si256();

    auto step = [&](const unsigned char* at) {
        __m256i a = load(at);
        __m256i b = load(at + 32);
        returns = _mm256_or_si256(
            returns, _mm256_or_si256(_mm256_cmpeq_epi8(a, t.carriage_return), _mm256_cmpeq_epi8(b, t.carriage_return)));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
            errors = _mm256_or_si256(errors, prior_incomplete);
            prior_incomplete = _mm256_setzero_si256();
        } else {
            errors = _mm256_or_si256(errors, block_errors(t, a, prior));
            errors = _mm256_or_si256(errors, block_errors(t, b, a));
            prior_incomplete = _mm256_subs_epu8(b, t.incomplete_limit);
        }
        prior = b;
    };

    std::size_t i = 0;
    for (; i + kBlockBytes <= n; i += kBlockBytes) {
        step(p + i);
        // Stop early on bad input: checked now and then, so the common path stays branch-free.
        if ((i & 4095) == 0 && !_mm256_testz_si256(errors, errors))
            return Utf8Check{false, false};
    }
    if (i < n) {
        // The end of the text, padded with ASCII zeros so a cut-off character shows as too short.
        alignas(32) unsigned char tail[kBlockBytes] = {};
        std::memcpy(tail, p + i, n - i);
        step(tail);
    }
    if (piece.last)
        errors = _mm256_or_si256(errors, prior_incomplete);
    return Utf8Check{static_cast<bool>(_mm256_testz_si256(errors, errors)), _mm256_movemask_epi8(returns) != 0};
}

} // namespace text::codec::utf8_check

#pragma GCC pop_options

#else

namespace text::codec::utf8_check {
Utf8Check piece_avx2(const Piece&) {
    core::fatal("AVX2 UTF-8 check on a processor without it");
}
bool has_avx2() {
    return false;
}
} // namespace text::codec::utf8_check

#endif
