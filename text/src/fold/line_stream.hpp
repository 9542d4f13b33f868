#pragma once

// Every line of a rope in one pass over its chunks, without a descent per line: the whole-text fold scans
// read hundreds of thousands of lines.

#include <text/rope.hpp>

#include "../utf8_scan.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace text::detail {

// Calls on_line(line number, content) for each line, the last (possibly empty) included, the content as
// TextBuffer::line_content gives it: without its line feed, any other break kept. The breaks are the rope's
// (utf8_scan.hpp); a leaf never splits a character, so no break spans two chunks.
template <typename F> void for_each_line(const Rope& rope, F&& on_line) {
    std::string carry; // the current line's bytes when it spans chunks
    std::size_t line = 0;
    rope.for_each_chunk(ByteOffset(0), ByteOffset(rope.len_bytes()), [&](std::string_view piece) {
        std::size_t begin = 0;
        for (std::size_t end; (end = next_break_end(piece, begin)) != std::string_view::npos; begin = end) {
            const std::size_t kept = end - begin - (piece[end - 1] == '\n' ? 1 : 0);
            const std::string_view content = piece.substr(begin, kept);
            if (carry.empty()) {
                on_line(line, content);
            } else {
                carry.append(content);
                on_line(line, std::string_view(carry));
                carry.clear();
            }
            ++line;
        }
        carry.append(piece.substr(begin));
    });
    on_line(line, std::string_view(carry));
}

} // namespace text::detail
