#pragma once

// Rows of runs decoded into cells: which character (or placeholder) each cell shows, in which
// style, and which character of the row it belongs to. Pure logic, shared by drawing and hit
// testing so that both see the same cells.

#include "gui/widgets/grid.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gui::grid_detail {

// Drawn as a hollow box: characters that would otherwise be invisible or move their neighbours
// (bidi overrides, zero-width and other format characters, C1 controls, separators).
inline constexpr char32_t hollow_box = 0x110000;
inline constexpr char32_t replacement = 0xFFFD;

struct Cell {
    char32_t code = U' ';      // the character drawn, unless `cluster` is set
    std::uint32_t cluster = 0; // 1 + index into RowCells::clusters for a multi-character glyph
    int column = 0;            // first column
    int columns = 1;           // cells covered
    std::uint32_t run = 0;     // index of the run whose style applies
    std::size_t character = 0; // index among the row's characters
};

struct RowCells {
    std::vector<Cell> cells;
    std::vector<std::string> clusters;
    int end_column = 0; // the column after the last cell
};

// The character a code point is shown as in a cell of its own (controls become placeholders).
char32_t visible_form(char32_t code);
bool is_combining_mark(char32_t code);

// Decodes one code point at `at` (advancing it); an invalid or truncated sequence gives
// `replacement` and consumes one byte.
char32_t next_code_point(std::string_view text, std::size_t& at);

// The cells of a row, stopping once `max_columns` columns are filled (a row longer than the
// grid costs no more than the grid's width).
RowCells decode_row(const GridRow& row, int max_columns);

void append_utf8(std::string& out, char32_t code);

} // namespace gui::grid_detail
