// Checking and counting in one pass, on 64-byte vectors. The check is the block step of
// utf8_valid_avx512.cpp; the counts are those of utf8_scan_avx512.cpp, taken on the same loaded vector.
// Each test gives a 64-bit mask, one bit a byte, so a block's counts split between two leaves by masking.

#include "load_scan.hpp"

#include <core/fatal.hpp>

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

namespace text::detail {
bool has_avx512_load_scan() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
} // namespace text::detail

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt")

#include "codec/utf8_errors_avx512.hpp"

namespace text::detail {

namespace {

namespace check = codec::utf8_check::avx512;

inline std::size_t ones(std::uint64_t mask) {
    return static_cast<std::size_t>(__builtin_popcountll(mask));
}

// One block's counts as masks: the bytes that start a character, the line feeds and the last bytes of
// line breaks.
struct BlockMasks {
    std::uint64_t chars = 0;
    std::uint64_t line_feeds = 0;
    std::uint64_t breaks = 0;

    void add_to(TextSummary& sum, std::uint64_t keep) const {
        sum.chars += ones(chars & keep);
        sum.line_feeds += ones(line_feeds & keep);
        sum.breaks += ones(breaks & keep);
    }
};

struct CountConstants {
    CountConstants() {}                    // defined here so it is built for the vector target
    __m512i limit = _mm512_set1_epi8(-65); // bytes above 0xBF or below 0x80 start a character
    __m512i feed = _mm512_set1_epi8('\n');
    __m512i one_byte_breaks = _mm512_set1_epi8(3); // LF, VT, FF, CR: within 3 of LF
    __m512i nel_last = _mm512_set1_epi8(static_cast<char>(0x85));
    __m512i nel_first = _mm512_set1_epi8(static_cast<char>(0xC2));
    __m512i sep_last = _mm512_set1_epi8(static_cast<char>(0xA9));
    __m512i sep_middle = _mm512_set1_epi8(static_cast<char>(0x80));
    __m512i sep_first = _mm512_set1_epi8(static_cast<char>(0xE2));
    __m512i one = _mm512_set1_epi8(1);
    __m512i space = _mm512_set1_epi8(' ');
    __m512i del = _mm512_set1_epi8(0x7f);
    __m512i tab = _mm512_set1_epi8('\t');
};

template <bool kCensus>
LoadScan scan_leaves(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                     TextSummary* sums, ControlCensus& census) {
    if (count == 0)
        return LoadScan{true, false};
    const check::Tables t;
    const CountConstants c;
    const std::size_t end = ends[count - 1];

    // The bytes before `begin`, in the last places of a vector, as the block before the first.
    alignas(64) unsigned char start[64] = {};
    const std::size_t back = begin < 3 ? begin : 3;
    if (back > 0)
        std::memcpy(start + 64 - back, base + begin - back, back);
    __m512i prior = check::load(start);
    __m512i prior_incomplete = _mm512_subs_epu8(prior, t.incomplete_limit);
    __m512i errors = _mm512_setzero_si512();
    __mmask64 returns = 0;
    // The multi-byte breaks (NEL C2 85, LS and PS E2 80 A8/A9) are found on masks: a mask shifted by one or
    // two bits, with the previous block's last bits shifted in, says what the bytes before each byte were.
    std::uint64_t prior_nel_first = _mm512_cmpeq_epi8_mask(prior, c.nel_first);
    std::uint64_t prior_sep_middle = _mm512_cmpeq_epi8_mask(prior, c.sep_middle);
    std::uint64_t prior_sep_first = _mm512_cmpeq_epi8_mask(prior, c.sep_first);
    // Blocks still to take the full check after the last one with a byte above 0x7F. Text where such bytes
    // are scattered (accented letters in words) would otherwise switch between the two ways at random and
    // pay a mispredicted branch in most blocks; pure ASCII text still takes the short way throughout.
    constexpr unsigned kFullCheckRun = 8;
    unsigned full_checks_left = 0;

    // Checks one block and gives its counts; bytes past `present` are zeros.
    auto scan_block = [&](const __m512i a, const std::uint64_t present) {
        BlockMasks m;
        m.line_feeds = _mm512_cmpeq_epi8_mask(a, c.feed);
        m.breaks = _mm512_cmple_epu8_mask(_mm512_sub_epi8(a, c.feed), c.one_byte_breaks);
        // A carriage return is a one-byte break that is not a line feed; the rare blocks with a VT, FF or
        // CR are compared for it alone.
        if ((m.breaks & ~m.line_feeds) != 0)
            returns |= _mm512_cmpeq_epi8_mask(a, t.carriage_return);
        if constexpr (kCensus) {
            // Below a space or DEL, and not a line feed; tabs and carriage returns are taken out only
            // in the blocks that have any of these.
            const std::uint64_t odd =
                (_mm512_cmplt_epu8_mask(a, c.space) | _mm512_cmpeq_epi8_mask(a, c.del)) & ~m.line_feeds & present;
            if (odd != 0) {
                const std::uint64_t allowed =
                    _mm512_cmpeq_epi8_mask(a, c.tab) | _mm512_cmpeq_epi8_mask(a, t.carriage_return);
                census.controls += ones(odd & ~allowed);
                census.nul = census.nul || (_mm512_testn_epi8_mask(a, a) & present) != 0;
            }
        }
        const bool wide = _mm512_movepi8_mask(a) != 0;
        if (full_checks_left == 0 && !wide) {
            // Plain ASCII: every byte a character, no multi-byte break ends here and none starts.
            errors = _mm512_or_si512(errors, prior_incomplete);
            prior_incomplete = _mm512_setzero_si512();
            m.chars = present;
            prior_nel_first = prior_sep_middle = prior_sep_first = 0;
        } else {
            // The full check and counts hold for ASCII blocks too: they find a character the block
            // before left unfinished, as the short way does through prior_incomplete.
            full_checks_left = wide ? kFullCheckRun : full_checks_left - 1;
            errors = _mm512_or_si512(errors, check::block_errors(t, a, prior));
            prior_incomplete = _mm512_subs_epu8(a, t.incomplete_limit);
            m.chars = _mm512_cmpgt_epi8_mask(a, c.limit) & present;
            const std::uint64_t nel_firsts = _mm512_cmpeq_epi8_mask(a, c.nel_first);
            const std::uint64_t sep_firsts = _mm512_cmpeq_epi8_mask(a, c.sep_first);
            if ((nel_firsts | sep_firsts | prior_nel_first >> 63 | prior_sep_first >> 62) != 0) {
                const std::uint64_t sep_middles = _mm512_cmpeq_epi8_mask(a, c.sep_middle);
                const std::uint64_t after_nel_first = nel_firsts << 1 | prior_nel_first >> 63;
                const std::uint64_t after_sep_middle = sep_middles << 1 | prior_sep_middle >> 63;
                const std::uint64_t two_after_sep_first = sep_firsts << 2 | prior_sep_first >> 62;
                m.breaks |= _mm512_cmpeq_epi8_mask(a, c.nel_last) & after_nel_first;
                m.breaks |= _mm512_cmpeq_epi8_mask(_mm512_or_si512(a, c.one), c.sep_last) & after_sep_middle &
                            two_after_sep_first;
                prior_sep_middle = sep_middles;
            } else {
                // No break can continue into the next block from here.
                prior_sep_middle = 0;
            }
            prior_nel_first = nel_firsts;
            prior_sep_first = sep_firsts;
        }
        prior = a;
        return m;
    };

    std::size_t leaf = 0;
    std::size_t leaf_begin = begin;
    TextSummary sum;
    std::size_t at = begin;
    std::size_t blocks = 0;
    while (at < end) {
        // The blocks that lie wholly inside the leaf.
        for (; at + 64 <= ends[leaf]; at += 64) {
            scan_block(check::load(base + at), ~std::uint64_t{0}).add_to(sum, ~std::uint64_t{0});
            // Stop early on bad input: checked now and then, so the common path stays branch-free.
            if ((++blocks & 63) == 0 && !check::all_zero(errors))
                return LoadScan{false, false};
        }
        if (at >= end)
            break;
        // The block that holds the leaf's end: the leaves that end inside it take the bits below their ends.
        const std::size_t n = end - at < 64 ? end - at : 64;
        const std::uint64_t present = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        // The end of the text reads as ASCII zeros, so a character cut off shows as too short.
        const __m512i a = n == 64 ? check::load(base + at) : _mm512_maskz_loadu_epi8(present, base + at);
        BlockMasks m = scan_block(a, present);
        m.line_feeds &= present;
        m.breaks &= present;
        const std::size_t block_end = at + n;
        while (ends[leaf] < block_end) {
            const std::uint64_t below = (std::uint64_t{1} << (ends[leaf] - at)) - 1;
            m.add_to(sum, below);
            m.chars &= ~below;
            m.line_feeds &= ~below;
            m.breaks &= ~below;
            sum.bytes = ends[leaf] - leaf_begin;
            sums[leaf] = sum;
            sum = TextSummary{};
            leaf_begin = ends[leaf];
            ++leaf;
        }
        m.add_to(sum, ~std::uint64_t{0});
        at = block_end;
    }
    for (; leaf < count; ++leaf) {
        sum.bytes = ends[leaf] - leaf_begin;
        sums[leaf] = sum;
        sum = TextSummary{};
        leaf_begin = ends[leaf];
    }
    errors = _mm512_or_si512(errors, prior_incomplete);
    return LoadScan{check::all_zero(errors), returns != 0};
}

} // namespace

LoadScan scan_leaves_avx512(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                            TextSummary* sums) {
    ControlCensus unused;
    return scan_leaves<false>(base, begin, ends, count, sums, unused);
}

LoadScan scan_leaves_avx512(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                            TextSummary* sums, ControlCensus& census) {
    return scan_leaves<true>(base, begin, ends, count, sums, census);
}

} // namespace text::detail

#pragma GCC pop_options

#else

namespace text::detail {
bool has_avx512_load_scan() {
    return false;
}
LoadScan scan_leaves_avx512(const unsigned char*, std::size_t, const std::size_t*, std::size_t, TextSummary*) {
    core::fatal("AVX-512 loading scan on a processor without it");
}
LoadScan scan_leaves_avx512(const unsigned char*, std::size_t, const std::size_t*, std::size_t, TextSummary*,
                            ControlCensus&) {
    core::fatal("AVX-512 loading scan on a processor without it");
}
} // namespace text::detail

#endif
