#pragma once

// Every line of a rope in one pass over its chunks, without a descent per line: the whole-text fold scans
// read hundreds of thousands of lines.

#include <text/rope.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace text::detail {

// Calls on_line(line number, content without its break) for each line, the last (possibly empty) included.
// The breaks are the rope's: LF, VT, FF, CR, NEL (C2 85), LS (E2 80 A8) and PS (E2 80 A9).
template <typename F> void for_each_line(const Rope& rope, F&& on_line) {
    std::string carry; // the current line's bytes when it spans chunks
    std::size_t line = 0;
    unsigned char before1 = 0; // the last two bytes seen, for the multi-byte breaks
    unsigned char before2 = 0;
    rope.for_each_chunk(ByteOffset(0), ByteOffset(rope.len_bytes()), [&](std::string_view piece) {
        std::size_t begin = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const auto byte = static_cast<unsigned char>(piece[i]);
            std::size_t break_bytes = 0;
            if (byte >= 0x0A && byte <= 0x0D)
                break_bytes = 1;
            else if (byte == 0x85 && before1 == 0xC2)
                break_bytes = 2;
            else if ((byte == 0xA8 || byte == 0xA9) && before1 == 0x80 && before2 == 0xE2)
                break_bytes = 3;
            before2 = before1;
            before1 = byte;
            if (break_bytes == 0)
                continue;
            const std::size_t taken = i + 1 - begin;
            if (carry.empty() && taken >= break_bytes) {
                on_line(line, piece.substr(begin, taken - break_bytes));
            } else {
                carry.append(piece.substr(begin, taken));
                carry.resize(carry.size() - break_bytes);
                on_line(line, std::string_view(carry));
                carry.clear();
            }
            ++line;
            begin = i + 1;
        }
        carry.append(piece.substr(begin));
    });
    on_line(line, std::string_view(carry));
}

} // namespace text::detail
