#pragma once

// Loading's one pass over bytes handed over: each 64-byte block is checked for UTF-8 and counted at once,
// and its counts are dealt out to the leaves the text is cut into. For processors with AVX-512 byte
// instructions; elsewhere loading checks a share of the bytes and then counts it (rope_build.cpp).

#include <text/rope.hpp>

#include <cstddef>

namespace text::detail {

struct LoadScan {
    bool valid = false;
    // Whether a carriage return byte occurs; only meaningful when the bytes are valid.
    bool carriage_return = false;
};

bool has_avx512_load_scan();

// Checks the bytes from `begin` to ends[count - 1] of the text at `base` and counts them leaf by leaf: leaf k
// runs from ends[k - 1] (from `begin` for the first) to ends[k], and its counts go to sums[k]. Up to three
// bytes before `begin` are read as the text's own, so a character that started before it is checked across
// the cut. A character left unfinished at the last end makes the bytes invalid: cut the text only where a
// character starts. Where the bytes are not valid, the sums are meaningless.
LoadScan scan_leaves_avx512(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                            TextSummary* sums);

} // namespace text::detail
