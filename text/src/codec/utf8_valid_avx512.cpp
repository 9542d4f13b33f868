// The vector UTF-8 check of utf8_valid_avx2.cpp on 64-byte vectors, for processors with AVX-512 byte
// instructions. Each 16-byte lane looks back into the lane before it through a cross-lane permute.

#include "utf8_valid.hpp"
#include "../processor_features.hpp"

#include <core/fatal.hpp>

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

namespace text::codec::utf8_check {
bool has_avx512() {
    return processor::has_avx512_bytes();
}
} // namespace text::codec::utf8_check

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

#include "utf8_errors_avx512.hpp"

namespace text::codec::utf8_check {

using namespace avx512;

Utf8Check piece_avx512(const Piece& piece) {
    const Tables t;
    const unsigned char* p = piece.base + piece.begin;
    std::size_t n = piece.end - piece.begin;
    if (!piece.last && n % kBlockBytes != 0)
        core::fatal("UTF-8 check split inside a block");

    alignas(64) unsigned char start[64] = {};
    std::size_t back = piece.begin < 3 ? piece.begin : 3;
    if (back > 0) // an empty piece may have no bytes behind it at all
        std::memcpy(start + 64 - back, p - back, back);
    __m512i prior = load(start);
    __m512i prior_incomplete = _mm512_subs_epu8(prior, t.incomplete_limit);
    __m512i errors = _mm512_setzero_si512();
    __mmask64 returns = 0;

    auto step = [&](const unsigned char* at) {
        __m512i a = load(at);
        returns |= _mm512_cmpeq_epi8_mask(a, t.carriage_return);
        if (_mm512_movepi8_mask(a) == 0) {
            errors = _mm512_or_si512(errors, prior_incomplete);
            prior_incomplete = _mm512_setzero_si512();
        } else {
            errors = _mm512_or_si512(errors, block_errors(t, a, prior));
            prior_incomplete = _mm512_subs_epu8(a, t.incomplete_limit);
        }
        prior = a;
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
        alignas(64) unsigned char tail[kBlockBytes] = {};
        std::memcpy(tail, p + i, n - i);
        step(tail);
    }
    if (piece.last)
        errors = _mm512_or_si512(errors, prior_incomplete);
    return Utf8Check{all_zero(errors), returns != 0};
}

} // namespace text::codec::utf8_check

#pragma GCC pop_options

#else

namespace text::codec::utf8_check {
Utf8Check piece_avx512(const Piece&) {
    core::fatal("AVX-512 UTF-8 check on a processor without it");
}
bool has_avx512() {
    return false;
}
} // namespace text::codec::utf8_check

#endif
