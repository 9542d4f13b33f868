// Checking and counting in one pass, on 64-byte vectors. The check is the block step of
// utf8_valid_avx512.cpp, taken on the same loaded vector as the counts. A block wholly inside a leaf adds
// its counts into byte lanes, summed once for each leaf; the block a leaf ends in gives its counts as 64-bit
// masks, one bit a byte, split between the leaves that share it.
//
// Line feeds are counted in every block; the other line breaks are rare and counted only where a block
// holds their bytes: VT, FF and CR among the control bytes the census looks for anyway, NEL, LS and PS
// where a C2 or E2 byte starts a character.

#include "load_scan.hpp"
#include "processor_features.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

namespace text::detail {
bool has_avx512_load_scan() {
    return processor::has_avx512_bytes() && processor::has_avx512_vbmi();
}
} // namespace text::detail

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi,popcnt")

#include "codec/utf8_errors_avx512.hpp"

namespace text::detail {

namespace {

namespace check = codec::utf8_check::avx512;

inline std::size_t ones(std::uint64_t mask) {
    return static_cast<std::size_t>(__builtin_popcountll(mask));
}

// The sum of a vector's 64 byte lanes.
inline std::size_t lane_total(__m512i counts) {
    alignas(64) std::uint64_t sums[8];
    _mm512_store_si512(sums, _mm512_sad_epu8(counts, _mm512_setzero_si512()));
    return sums[0] + sums[1] + sums[2] + sums[3] + sums[4] + sums[5] + sums[6] + sums[7];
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

// Blocks whose counts a byte lane holds before it is summed.
constexpr std::size_t kLaneBlocks = 255;

// Blocks still to take the full check after the last one with a byte above 0x7F. Text where such bytes
// are scattered (accented letters in words) would otherwise switch between the two ways at random and pay
// a mispredicted branch in most blocks; pure ASCII text still takes the short way throughout.
constexpr unsigned kFullCheckRun = 8;

template <bool kCensus> class Scanner {
  public:
    // `prior` holds the bytes before the first block in its last places.
    Scanner(__m512i prior, ControlCensus& census) : prior_(prior), census_(census) { carry_ = leads(prior) >> 62; }

    // Checks `blocks` blocks from `p` that lie wholly inside a leaf (at most kLaneBlocks) and adds their counts
    // into the lanes. The rare bytes are only noted on the way, by a lookup that writes no mask; a run where
    // any occurs is read again for them.
    void run(const unsigned char* p, std::size_t blocks) {
        const __m512i before = prior_;
        __m512i control_bytes = _mm512_setzero_si512();
        __m512i lead_bytes = _mm512_setzero_si512();
        for (std::size_t i = 0; i < blocks; ++i) {
            const __m512i v = check::load(p + 64 * i);
            lane_feeds_ = _mm512_mask_add_epi8(lane_feeds_, _mm512_cmpeq_epi8_mask(v, c_.feed), lane_feeds_, c_.one);
            const __m512i rare = _mm512_permutex2var_epi8(c_.rare_low, v, c_.rare_high);
            // control_bytes | (rare & ~v) and lead_bytes | (rare & v): a byte's high bit tells the two kinds.
            control_bytes = _mm512_ternarylogic_epi32(control_bytes, v, rare, 0xF2);
            lead_bytes = _mm512_ternarylogic_epi32(lead_bytes, v, rare, 0xF8);
            if (takes_short_way(v)) {
                ascii_blocks_ += 1;
            } else {
                check_block(v);
                lane_chars_ =
                    _mm512_mask_add_epi8(lane_chars_, _mm512_cmpgt_epi8_mask(v, c_.limit), lane_chars_, c_.one);
            }
            prior_ = v;
        }
        if (check::all_zero(_mm512_or_si512(control_bytes, lead_bytes)) && carry_ == 0)
            return;
        // The run again, block by block: the census and the breaks besides line feeds.
        __m512i last = before;
        for (std::size_t i = 0; i < blocks; ++i) {
            const __m512i v = check::load(p + 64 * i);
            other_breaks_ += ones(rare_breaks(v, ~std::uint64_t{0}));
            other_breaks_ += ones(breaks_after(check::shifted(v, last)));
            last = v;
        }
        carry_ = leads(last) >> 62;
    }

    // Checks the block a leaf ends in (bytes past `present` are zeros) and gives its counts.
    [[gnu::always_inline]] BlockMasks masks(const __m512i v, const std::uint64_t present) {
        BlockMasks m;
        m.line_feeds = _mm512_cmpeq_epi8_mask(v, c_.feed) & present;
        m.breaks = m.line_feeds | rare_breaks(v, present);
        if (takes_short_way(v)) {
            m.chars = present;
            carry_ = 0; // no break's last byte is ASCII
        } else {
            const check::Shifted s = check_block(v);
            m.chars = _mm512_cmpgt_epi8_mask(v, c_.limit) & present;
            m.breaks |= multi_byte_breaks(s);
        }
        prior_ = v;
        return m;
    }

    // Adds the counts the lanes hold into the leaf's and empties them.
    void flush_into(TextSummary& sum) {
        const std::size_t feeds = lane_total(lane_feeds_);
        sum.chars += lane_total(lane_chars_) + 64 * ascii_blocks_;
        sum.line_feeds += feeds;
        sum.breaks += feeds + other_breaks_;
        lane_feeds_ = lane_chars_ = _mm512_setzero_si512();
        ascii_blocks_ = other_breaks_ = 0;
    }

    bool clean() const { return check::all_zero(errors_); }
    // After the last block: whether the bytes were valid, a character left unfinished included.
    LoadScan result() const {
        return LoadScan{check::all_zero(_mm512_or_si512(errors_, _mm512_subs_epu8(prior_, t_.incomplete_limit))),
                        returns_};
    }

  private:
    struct Constants {
        Constants() {}                     // defined here so it is built for the vector target
        __m512i limit = check::splat(-65); // bytes above 0xBF or below 0x80 start a character
        __m512i feed = check::splat('\n');
        __m512i one = check::splat(1);
        __m512i space = check::splat(' ');
        __m512i del = check::splat(0x7f);
        __m512i tab = check::splat('\t');
        __m512i vertical_tab = check::splat('\v');
        __m512i two = check::splat(2);
        __m512i lead_bits = check::splat(static_cast<char>(0xDF));
        __m512i nel_last = check::splat(static_cast<char>(0x85));
        __m512i nel_first = check::splat(static_cast<char>(0xC2));
        __m512i sep_last = check::splat(static_cast<char>(0xA9));
        __m512i sep_middle = check::splat(static_cast<char>(0x80));
        __m512i sep_first = check::splat(static_cast<char>(0xE2));
        // Looked up by a byte's low seven bits: 0x80 for the control bytes other than tab and line feed and
        // for DEL, when the byte is below 0x80, and for C2 and E2, when it is not.
        __m512i rare_low = rare_table(0);
        __m512i rare_high = rare_table(64);

        static __m512i rare_table(int from) {
            alignas(64) char entries[64];
            for (int i = 0; i < 64; ++i) {
                const int low = from + i;
                const bool control = (low < 0x20 && low != '\t' && low != '\n') || low == 0x7f;
                const bool lead = low == (0xC2 & 0x7f) || low == (0xE2 & 0x7f);
                entries[i] = static_cast<char>(control || lead ? 0x80 : 0);
            }
            return _mm512_load_si512(entries);
        }
    };

    // The bytes C2 and E2, which start NEL, LS and PS (and other characters).
    __mmask64 leads(__m512i v) const { return _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, c_.lead_bits), c_.nel_first); }

    // Whether a block takes the short way: plain ASCII, far enough from the last wider block. The short way
    // still finds a character the block before left unfinished.
    [[gnu::always_inline]] bool takes_short_way(__m512i v) {
        const bool wide = _mm512_movepi8_mask(v) != 0;
        if (full_checks_left_ == 0 && !wide) {
            errors_ = _mm512_or_si512(errors_, _mm512_subs_epu8(prior_, t_.incomplete_limit));
            return true;
        }
        full_checks_left_ = wide ? kFullCheckRun : full_checks_left_ - 1;
        return false;
    }

    [[gnu::always_inline]] check::Shifted check_block(__m512i v) {
        const check::Shifted s = check::shifted(v, prior_);
        errors_ = _mm512_or_si512(errors_, check::block_errors(t_, s));
        return s;
    }

    // VT, FF and CR among the control bytes, found in the rare blocks that have any control byte other than
    // tab and line feed; the census is taken in the same blocks.
    [[gnu::always_inline]] std::uint64_t rare_breaks(__m512i v, std::uint64_t present) {
        auto one_byte_breaks = [&] {
            return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, c_.vertical_tab), c_.two) & present;
        };
        if constexpr (!kCensus) {
            const std::uint64_t breaks = one_byte_breaks();
            if (breaks != 0)
                returns_ = returns_ || (_mm512_cmpeq_epi8_mask(v, t_.carriage_return) & present) != 0;
            return breaks;
        } else {
            // Masked compares: below a space and neither a tab nor a line feed, or DEL.
            const __mmask64 below_space = _mm512_mask_cmplt_epu8_mask(present, v, c_.space);
            const __mmask64 controls =
                _mm512_mask_cmpneq_epi8_mask(_mm512_mask_cmpneq_epi8_mask(below_space, v, c_.tab), v, c_.feed);
            const __mmask64 dels = _mm512_mask_cmpeq_epi8_mask(present, v, c_.del);
            if (_kortestz_mask64_u8(controls, dels))
                return 0;
            const std::uint64_t odd = controls | dels;
            const std::uint64_t returns = _mm512_cmpeq_epi8_mask(v, t_.carriage_return) & present;
            returns_ = returns_ || returns != 0;
            census_.controls += ones(odd & ~returns);
            census_.nul = census_.nul || (_mm512_testn_epi8_mask(v, v) & present) != 0;
            return one_byte_breaks();
        }
    }

    // The last bytes of NEL (C2 85), LS and PS (E2 80 A8, E2 80 A9), looked for only in blocks with a C2 or E2
    // byte and in the block after one that has such a byte in its last two places.
    [[gnu::always_inline]] std::uint64_t multi_byte_breaks(const check::Shifted& s) {
        const std::uint64_t firsts = leads(s.input);
        if ((firsts | carry_) == 0)
            return 0;
        carry_ = firsts >> 62;
        return breaks_after(s);
    }

    std::uint64_t breaks_after(const check::Shifted& s) const {
        const __mmask64 nel =
            _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(s.input, c_.nel_last), s.prev1, c_.nel_first);
        const __mmask64 sep_lasts = _mm512_cmpeq_epi8_mask(_mm512_or_si512(s.input, c_.one), c_.sep_last);
        const __mmask64 sep = _mm512_mask_cmpeq_epi8_mask(
            _mm512_mask_cmpeq_epi8_mask(sep_lasts, s.prev1, c_.sep_middle), s.prev2, c_.sep_first);
        return nel | sep;
    }

    const check::Tables t_;
    const Constants c_;
    __m512i prior_;
    __m512i errors_ = _mm512_setzero_si512();
    __m512i lane_feeds_ = _mm512_setzero_si512();
    __m512i lane_chars_ = _mm512_setzero_si512();
    std::size_t ascii_blocks_ = 0;
    std::size_t other_breaks_ = 0;
    unsigned full_checks_left_ = 0;
    // Whether the block before has a C2 or E2 byte in its last two places (then not zero).
    std::uint64_t carry_ = 0;
    bool returns_ = false;
    ControlCensus& census_;
};

template <bool kCensus>
LoadScan scan_leaves(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                     TextSummary* sums, ControlCensus& census) {
    if (count == 0)
        return LoadScan{true, false};
    const std::size_t end = ends[count - 1];

    // The bytes before `begin`, in the last places of a vector, as the block before the first.
    alignas(64) unsigned char start[64] = {};
    const std::size_t back = begin < 3 ? begin : 3;
    if (back > 0)
        std::memcpy(start + 64 - back, base + begin - back, back);
    Scanner<kCensus> scanner(check::load(start), census);

    std::size_t leaf = 0;
    std::size_t leaf_begin = begin;
    TextSummary sum;
    std::size_t at = begin;
    while (at < end) {
        // The blocks that lie wholly inside the leaf, in runs the byte lanes can count. Bad input stops the
        // scan at the end of a run.
        while (at + 64 <= ends[leaf]) {
            const std::size_t run = std::min((ends[leaf] - at) / 64, kLaneBlocks);
            scanner.run(base + at, run);
            at += run * 64;
            scanner.flush_into(sum);
            if (!scanner.clean())
                return LoadScan{false, false};
        }
        if (at >= end)
            break;
        // The block that holds the leaf's end: the leaves that end inside it take the bits below their ends.
        const std::size_t n = end - at < 64 ? end - at : 64;
        const std::uint64_t present = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        // The end of the text reads as ASCII zeros, so a character cut off shows as too short.
        const __m512i a = n == 64 ? check::load(base + at) : _mm512_maskz_loadu_epi8(present, base + at);
        BlockMasks m = scanner.masks(a, present);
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
    return scanner.result();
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
