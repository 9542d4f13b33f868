#pragma once

// Display columns of text on a line: a tab advances to the next multiple of 4, every other character
// takes one column.

#include <text/text_buffer.hpp>

#include <cstddef>

namespace editor::modes {

inline std::size_t display_width(const text::TextBuffer& buffer, text::CharOffset start, text::CharOffset end) {
    std::size_t width = 0;
    for (text::CharOffset at = start; at < end; ++at)
        width = buffer.char_at(at) == U'\t' ? (width / 4 + 1) * 4 : width + 1;
    return width;
}

inline std::size_t line_display_width(const text::TextBuffer& buffer, std::size_t line) {
    text::LineExtent e = buffer.line_extent(text::LineNo(line));
    return display_width(buffer, e.start, e.end);
}

} // namespace editor::modes
