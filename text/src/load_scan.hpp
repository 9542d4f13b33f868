#pragma once

// Loading's one pass over bytes handed over: each 64-byte block is checked for UTF-8 and counted at once,
// and its counts are dealt out to the leaves the text is cut into. For processors with the AVX-512 byte and
// byte-permute instructions; elsewhere loading checks a share of the bytes and then counts it (rope_build.cpp).

#include <text/rope.hpp>

#include <cstddef>
#include <string_view>

namespace text::detail {

struct LoadScan {
    bool valid = false;
    // Whether a carriage return byte occurs; only meaningful when the bytes are valid.
    bool carriage_return = false;
};

// What tells binary bytes from text: the control bytes other than tab, line feed and carriage return
// (DEL included), and whether one of them is a NUL.
struct ControlCensus {
    std::size_t controls = 0;
    bool nul = false;

    void add(const ControlCensus& other) {
        controls += other.controls;
        nul = nul || other.nul;
    }
    // A NUL byte, or such controls in at least one byte of a hundred.
    bool binary(std::size_t size) const { return nul || (controls > 0 && controls * 100 >= size); }
};

// The census of bytes taken one at a time, for processors without the vector scan and for bytes that
// are not loaded as they are.
ControlCensus control_census(std::string_view bytes);

bool has_avx512_load_scan();

// Checks the bytes from `begin` to ends[count - 1] of the text at `base` and counts them leaf by leaf: leaf k
// runs from ends[k - 1] (from `begin` for the first) to ends[k], and its counts go to sums[k]. Up to three
// bytes before `begin` are read as the text's own, so a character that started before it is checked across
// the cut. A character left unfinished at the last end makes the bytes invalid: cut the text only where a
// character starts. Where the bytes are not valid, the sums are meaningless.
LoadScan scan_leaves_avx512(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                            TextSummary* sums);
// The same, also taking the census of the bytes from `begin` to the last end into `census`.
LoadScan scan_leaves_avx512(const unsigned char* base, std::size_t begin, const std::size_t* ends, std::size_t count,
                            TextSummary* sums, ControlCensus& census);

} // namespace text::detail
