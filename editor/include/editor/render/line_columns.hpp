#pragma once

// The characters of a line around some display columns, found without reading the line from its start.
// A long line keeps, for as long as its text stays the same, the display column of every 1,024th
// character, so a window far into a two-megabyte line costs the window and one stretch between two of
// those marks, and the line's width is counted once.

#include <text/text_buffer.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace editor::render {

inline constexpr std::size_t kTabStop = 4;

// The display column after a character that starts at `column`: a tab runs to the next tab stop.
inline std::size_t column_after(char32_t c, std::size_t column) {
    return c == U'\t' ? column + (kTabStop - column % kTabStop) : column + 1;
}

// Some consecutive characters of a line and the display columns they start at.
struct LineWindow {
    std::size_t first_char = 0; // the line's character index of chars[0]
    std::u32string chars;
    // columns[i] is where chars[i] starts; one more entry holds where the last one ends.
    std::vector<std::size_t> columns{0};

    std::size_t first_column() const { return columns.front(); }
    std::size_t end_column() const { return columns.back(); }
    std::size_t end_char() const { return first_char + chars.size(); }
    // The display column a character of the line starts at. For one outside the window, the column nearest
    // the window it could start at (each character takes at least one): before the window's first column
    // for a character before it, past its end for one after it.
    std::size_t column_of(std::size_t index) const;
    // The line's character whose cells hold `column`: the window's first character for a column before it,
    // the character after its end for one past it.
    std::size_t char_at_column(std::size_t column) const;
};

// The characters of a line from the one whose cells hold display column `from` on, as far as they start
// before column `to` (to the line's end for npos).
LineWindow line_window(const text::TextBuffer& buffer, std::size_t line, std::size_t from,
                       std::size_t to = std::string::npos);

// The display width of a whole line, counted from its bytes (no decoding) once for a long line's text.
std::size_t line_display_width(const text::TextBuffer& buffer, std::size_t line);

} // namespace editor::render
