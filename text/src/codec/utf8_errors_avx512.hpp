#pragma once

// The block step of the AVX-512 UTF-8 check, shared by the check alone (utf8_valid_avx512.cpp) and by loading,
// which checks and counts each block in one pass (load_scan_avx512.cpp). Include it only after
// `#pragma GCC target("avx512f,avx512bw")`: everything here is compiled for that extension.

#include "utf8_lookup_tables.hpp"

#include <immintrin.h>

#include <cstring>

namespace text::codec::utf8_check::avx512 {

using namespace lookup;

inline __m512i limits_for_the_last_three() {
    alignas(64) char limits[64];
    std::memset(limits, 0xFF, sizeof limits);
    limits[61] = static_cast<char>(0xEF);
    limits[62] = static_cast<char>(0xDF);
    limits[63] = static_cast<char>(0xBF);
    return _mm512_load_si512(limits);
}

// A 16-entry table repeated in each 16-byte lane.
inline __m512i wide_table(const char (&entries)[16]) {
    alignas(64) char wide[64];
    for (int i = 0; i < 64; ++i)
        wide[i] = entries[i % 16];
    return _mm512_load_si512(wide);
}

// A byte repeated in every lane, made once and kept in a register: left as a constant, the compiler rebuilds
// it from an immediate at every use inside a loop.
inline __m512i splat(char byte) {
    __m512i v = _mm512_set1_epi8(byte);
    __asm__("" : "+v"(v));
    return v;
}

struct Tables {
    Tables() {} // defined here so it is built for the vector target
    // The lookup tables, repeated in every 16-byte lane.
    __m512i byte_1_high = wide_table(kByte1High);
    __m512i byte_1_low = wide_table(kByte1Low);
    __m512i byte_2_high = wide_table(kByte2High);
    // Bytes above these in the last three places start a character the block does not finish.
    __m512i incomplete_limit = limits_for_the_last_three();
    __m512i low_nibble = splat(0x0F);
    __m512i third_byte = splat(static_cast<char>(0xE0 - 0x80));
    __m512i fourth_byte = splat(static_cast<char>(0xF0 - 0x80));
    __m512i high_bit = splat(static_cast<char>(0x80));
    __m512i carriage_return = splat('\r');
};

// The input shifted by n bytes, the first n taken from the end of the previous input.
template <int N> inline __m512i previous(__m512i input, __m512i prior) {
    // Lanes of 16 bytes, each preceded by the lane before it (the first by the prior input's last lane).
    const __m512i lanes_before = _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13);
    return _mm512_alignr_epi8(input, _mm512_permutex2var_epi64(prior, lanes_before, input), 16 - N);
}

inline __m512i high_nibbles(const Tables& t, __m512i v) {
    return _mm512_and_si512(_mm512_srli_epi16(v, 4), t.low_nibble);
}

// The input and the one, two and three bytes before each of its bytes.
struct Shifted {
    __m512i input;
    __m512i prev1;
    __m512i prev2;
    __m512i prev3;
};

inline Shifted shifted(__m512i input, __m512i prior) {
    return Shifted{input, previous<1>(input, prior), previous<2>(input, prior), previous<3>(input, prior)};
}

inline __m512i block_errors(const Tables& t, const Shifted& s) {
    __m512i special =
        _mm512_and_si512(_mm512_and_si512(_mm512_shuffle_epi8(t.byte_1_high, high_nibbles(t, s.prev1)),
                                          _mm512_shuffle_epi8(t.byte_1_low, _mm512_and_si512(s.prev1, t.low_nibble))),
                         _mm512_shuffle_epi8(t.byte_2_high, high_nibbles(t, s.input)));
    __m512i must_continue =
        _mm512_or_si512(_mm512_subs_epu8(s.prev2, t.third_byte), _mm512_subs_epu8(s.prev3, t.fourth_byte));
    return _mm512_xor_si512(_mm512_and_si512(must_continue, t.high_bit), special);
}

inline __m512i block_errors(const Tables& t, __m512i input, __m512i prior) {
    return block_errors(t, shifted(input, prior));
}

inline __m512i load(const unsigned char* p) {
    return _mm512_loadu_si512(p);
}

inline bool all_zero(__m512i v) {
    return _mm512_test_epi64_mask(v, v) == 0;
}

} // namespace text::codec::utf8_check::avx512
