#pragma once

// Strict UTF-8 checking: no overlong forms, no surrogates, nothing above U+10FFFF. The check runs on vectors
// (SSSE3, AVX2 or AVX-512, the widest the processor has) and large inputs are split over a few threads. The
// plain loop remains for processors without SSSE3 and as the reference the vector paths are tested against.

#include <cstddef>
#include <string_view>

namespace text::codec {

struct Utf8Check {
    bool valid = false;
    // Whether a carriage return byte occurs; only meaningful when the bytes are valid.
    bool carriage_return = false;
};

// One pass over the bytes: validity and whether a carriage return occurs. Given copy_to (room for
// bytes.size() bytes), the bytes are also copied there while they are fresh in the cache; the copy is only
// complete when the bytes are valid.
Utf8Check check_utf8(std::string_view bytes, char* copy_to = nullptr);

inline bool is_valid_utf8(std::string_view bytes) {
    return check_utf8(bytes).valid;
}

namespace utf8_check {

// The piece [begin, end) of a text starting at base. The bytes before begin (up to three are looked at) are
// the text's own, so a character that started earlier is checked across the split. `last` says the text
// ends at end; otherwise end - begin must be a multiple of kBlockBytes and a character may continue past it.
struct Piece {
    const unsigned char* base = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool last = true;
};

constexpr std::size_t kBlockBytes = 64;

Utf8Check plain(std::string_view bytes);
// Valid only where the processor supports them (see has_ssse3 / has_avx2 / has_avx512).
Utf8Check piece_ssse3(const Piece& piece);
Utf8Check piece_avx2(const Piece& piece);
Utf8Check piece_avx512(const Piece& piece);
bool has_ssse3();
bool has_avx2();
bool has_avx512();

using PieceCheck = Utf8Check (*)(const Piece&);
// The widest vector check the processor has; none without SSSE3.
PieceCheck vector_check();

} // namespace utf8_check

} // namespace text::codec
