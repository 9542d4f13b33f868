// The vector UTF-8 check of utf8_valid_avx2.cpp on 16-byte vectors, for processors with SSSE3 but not AVX2.

#include "utf8_lookup_tables.hpp"
#include "utf8_valid.hpp"
#include "../processor_features.hpp"

#include <core/fatal.hpp>

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

namespace text::codec::utf8_check {
bool has_ssse3() {
    return processor::has_ssse3();
}
} // namespace text::codec::utf8_check

#pragma GCC push_options
#pragma GCC target("ssse3")

namespace text::codec::utf8_check {

namespace {

using namespace lookup;

struct Tables {
    Tables() {} // defined here so it is built for the vector target
    // The lookup tables, repeated in every 16-byte lane.
    __m128i byte_1_high = _mm_load_si128(reinterpret_cast<const __m128i*>(kByte1High));
    __m128i byte_1_low = _mm_load_si128(reinterpret_cast<const __m128i*>(kByte1Low));
    __m128i byte_2_high = _mm_load_si128(reinterpret_cast<const __m128i*>(kByte2High));
    // Bytes above these in the last three places start a character the block does not finish.
    __m128i incomplete_limit = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m128i low_nibble = _mm_set1_epi8(0x0F);
    __m128i third_byte = _mm_set1_epi8(static_cast<char>(0xE0 - 0x80));
    __m128i fourth_byte = _mm_set1_epi8(static_cast<char>(0xF0 - 0x80));
    __m128i high_bit = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i carriage_return = _mm_set1_epi8('\r');
};

// The input shifted by n bytes, the first n taken from the end of the previous input.
template <int N> inline __m128i previous(__m128i input, __m128i prior) {
    return _mm_alignr_epi8(input, prior, 16 - N);
}

inline __m128i high_nibbles(const Tables& t, __m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), t.low_nibble);
}

inline __m128i block_errors(const Tables& t, __m128i input, __m128i prior) {
    __m128i prev1 = previous<1>(input, prior);
    __m128i special = _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(t.byte_1_high, high_nibbles(t, prev1)),
                                                  _mm_shuffle_epi8(t.byte_1_low, _mm_and_si128(prev1, t.low_nibble))),
                                    _mm_shuffle_epi8(t.byte_2_high, high_nibbles(t, input)));
    __m128i must_continue = _mm_or_si128(_mm_subs_epu8(previous<2>(input, prior), t.third_byte),
                                         _mm_subs_epu8(previous<3>(input, prior), t.fourth_byte));
    return _mm_xor_si128(_mm_and_si128(must_continue, t.high_bit), special);
}

inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline bool all_zero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

} // namespace

Utf8Check piece_ssse3(const Piece& piece) {
    const Tables t;
    const unsigned char* p = piece.base + piece.begin;
    std::size_t n = piece.end - piece.begin;
    if (!piece.last && n % kBlockBytes != 0)
        core::fatal("UTF-8 check split inside a block");

    alignas(16) unsigned char start[16] = {};
    std::size_t back = piece.begin < 3 ? piece.begin : 3;
    if (back > 0) // an empty piece may have no bytes behind it at all
        std::memcpy(start + 16 - back, p - back, back);
    __m128i prior = load(start);
    __m128i prior_incomplete = _mm_subs_epu8(prior, t.incomplete_limit);
    __m128i errors = _mm_setzero_si128();
    __m128i returns = _mm_setzero_si128();

    auto step = [&](const unsigned char* at) {
        __m128i a = load(at);
        __m128i b = load(at + 16);
        __m128i c = load(at + 32);
        __m128i d = load(at + 48);
        returns = _mm_or_si128(
            returns,
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, t.carriage_return), _mm_cmpeq_epi8(b, t.carriage_return)),
                         _mm_or_si128(_mm_cmpeq_epi8(c, t.carriage_return), _mm_cmpeq_epi8(d, t.carriage_return))));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
            errors = _mm_or_si128(errors, prior_incomplete);
            prior_incomplete = _mm_setzero_si128();
        } else {
            errors = _mm_or_si128(errors, block_errors(t, a, prior));
            errors = _mm_or_si128(errors, block_errors(t, b, a));
            errors = _mm_or_si128(errors, block_errors(t, c, b));
            errors = _mm_or_si128(errors, block_errors(t, d, c));
            prior_incomplete = _mm_subs_epu8(d, t.incomplete_limit);
        }
        prior = d;
    };

    std::size_t i = 0;
    for (; i + kBlockBytes <= n; i += kBlockBytes) {
        step(p + i);
        // Stop early on bad input: checked now and then, so the common path stays branch-free.
        if ((i & 4095) == 0 && !all_zero(errors))
            return Utf8Check{false, false};
    }
    if (i < n) {
        // The end of the text, padded with ASCII zeros so a cut-off character shows as too short.
        alignas(16) unsigned char tail[kBlockBytes] = {};
        std::memcpy(tail, p + i, n - i);
        step(tail);
    }
    if (piece.last)
        errors = _mm_or_si128(errors, prior_incomplete);
    return Utf8Check{all_zero(errors), _mm_movemask_epi8(returns) != 0};
}

} // namespace text::codec::utf8_check

#pragma GCC pop_options

#else

namespace text::codec::utf8_check {
Utf8Check piece_ssse3(const Piece&) {
    core::fatal("SSSE3 UTF-8 check on a processor without it");
}
bool has_ssse3() {
    return false;
}
} // namespace text::codec::utf8_check

#endif
