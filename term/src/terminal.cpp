/*
 * Keeps the screen of a terminal as rows of cells and applies printing, control bytes, scrolling
 * and resizing to it. Characters go through print or the faster print_ascii, which wrap by way of
 * line_feed and so may scroll rows into the scrollback. A cursor column equal to cols means a
 * pending wrap. A wide character takes two cells, a Char and a Spacer, and code that overwrites or
 * cuts one must deal with both. last_line numbers the bottom row absolutely and grows as rows
 * enter the history, so a line keeps its number when it scrolls.
 */
#include "term/terminal.hpp"

#include "term/char_width.hpp"

#include <algorithm>

namespace term {
namespace {

// DEC special graphics for 0x60 to 0x7E, the line-drawing set full-screen programs select with ESC ( 0.
constexpr char32_t LINE_DRAWING[] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
    0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

// Stops at 0, so that a size of zero does not turn into 65535.
std::uint16_t saturating_dec(std::uint16_t v) {
    return v > 0 ? v - 1 : 0;
}

} // namespace

Terminal::Terminal(std::uint16_t c, std::uint16_t r)
    : grid(r, Row(c)), rows(r), cols(c), last_line(saturating_dec(r)), other_grid_(r, Row(c)) {
    tab_stops_.resize(cols);
    for (std::size_t i = 0; i < cols; i += 8)
        tab_stops_[i] = true;
}

// The margins are limited to the grid; with no bottom margin set, the last row serves.
std::uint16_t Terminal::effective_top() const {
    return std::min<std::uint16_t>(saturating_dec(rows), scroll_top);
}

std::uint16_t Terminal::effective_bottom() const {
    return scroll_bottom ? std::min<std::uint16_t>(saturating_dec(rows), *scroll_bottom) : saturating_dec(rows);
}

// Erased cells take the pen's background (the terminal description promises bce), nothing else of it.
Cell Terminal::erased_cell() const {
    Cell cell;
    if (pen_bg) {
        cell.has_bg = true;
        cell.bg = *pen_bg;
    }
    return cell;
}

// The position to show: a pending wrap at column 80 of 80 is reported as column 79.
std::pair<std::uint16_t, std::uint16_t> Terminal::cursor() const {
    return {cursor_row, std::min<std::uint16_t>(cursor_col, saturating_dec(cols))};
}

// Indexes start at the oldest history row and run on into the grid. An end past the last row is
// cut back. The cells are pointers into the terminal's storage, valid until that storage changes.
std::vector<VisibleRow> Terminal::visible_rows(std::size_t begin, std::size_t end) const {
    std::vector<VisibleRow> out;
    end = std::min(end, total_rows());
    const std::uint64_t first_line = first_grid_line() - scrollback.size();
    for (std::size_t i = begin; i < end; ++i) {
        const Row* row = i < scrollback.size() ? &scrollback[i] : &grid[i - scrollback.size()];
        out.push_back({first_line + i, row});
    }
    return out;
}

void Terminal::line_feed() {
    if (cursor_row < effective_bottom()) {
        cursor_row = std::min<std::uint16_t>(saturating_dec(rows), cursor_row + 1);
        settle_pending_wrap();
    } else {
        scroll_up(1);
    }
}

// A pending wrap lasts only while the cursor stays where it is: a move takes it from the last column, as on
// a VT100, so that a backspace after a full row lands on the column before the last.
void Terminal::settle_pending_wrap() {
    if (cols > 0 && cursor_col >= cols)
        cursor_col = cols - 1;
}

// A shortcut for runs of printable ASCII, which skips the width lookup and takes each byte as one
// column. Insert mode and a mapped character set need the full path through print.
void Terminal::print_ascii(std::string_view run) {
    if (rows == 0 || cols == 0)
        return;
    if (run.empty())
        return;
    if (insert_mode || charsets_[shift_] != Charset::Ascii) {
        for (char ch : run)
            print(static_cast<unsigned char>(ch));
        return;
    }
    const bool has_bg = pen_bg.has_value();
    const CellColor bg = pen_bg.value_or(CellColor{});
    for (char ch : run) {
        if (cursor_col >= cols) {
            print(static_cast<unsigned char>(ch)); // wraps
            continue;
        }
        // Looked up again for each character, because a wrap can change the cursor's row and move
        // the rows in the grid.
        Row& row = grid[cursor_row];
        Cell& cell = row[cursor_col];
        // Only half of a wide character needs clearing first, as its other half would be left
        // behind. stamp overwrites everything else.
        if (cell.kind == CellKind::Spacer || (cell.kind == CellKind::Char && cell.width == 2))
            clear_occupied_cell(row, cursor_col);
        stamp(cell, static_cast<unsigned char>(ch), 1, has_bg, bg);
        advance_cursor(1);
    }
    last_printed_ = static_cast<unsigned char>(run.back());
}

// A printed character with the pen's attributes.
void Terminal::stamp(Cell& cell, char32_t c, int width, bool has_bg, const CellColor& bg) const {
    cell.ch = c;
    cell.kind = CellKind::Char;
    cell.width = static_cast<std::uint8_t>(width);
    cell.fg = pen_fg;
    cell.has_bg = has_bg;
    cell.bg = bg;
    cell.bold = pen_bold;
    cell.inverse = pen_inverse;
    cell.underline = pen_underline;
    cell.wrapped = false;
    cell.extra.clear();
}

void Terminal::print(char32_t c) {
    if (rows == 0 || cols == 0)
        return;
    // The bounds match the table: 0x7E gives index 30, its last entry.
    if (charsets_[shift_] == Charset::LineDrawing && c >= 0x60 && c <= 0x7E)
        c = LINE_DRAWING[c - 0x60];
    const int width = char_width(c);
    if (width == 0)
        attach_zero_width(c);
    else
        print_wide_or_narrow(c, width);
}

void Terminal::print_wide_or_narrow(char32_t c, int width) {
    // A wide character cannot fit a grid of one column, so a narrow replacement character takes
    // its place.
    if (width > cols) {
        c = 0xFFFD;
        width = 1;
    }
    // Wraps on a pending wrap, or when a wide character has only the last column left: at column
    // 79 of 80 it would end at 81. With autowrap off it is placed at column 78 instead.
    if (cursor_col >= cols || (width == 2 && cursor_col + 2 > cols)) {
        if (autowrap) {
            // Must come before line_feed, which can move this row into the history. The mark lets
            // selected text join the two rows.
            grid[cursor_row][cols - 1].wrapped = true;
            line_feed();
            cursor_col = 0;
        } else {
            cursor_col = static_cast<std::uint16_t>(cols - width);
        }
    }
    if (insert_mode)
        insert_blank_cells(width);
    // Taken only after the wrap and the insertion.
    Row& row = grid[cursor_row];
    clear_occupied_cell(row, cursor_col);
    if (width == 2)
        clear_occupied_cell(row, cursor_col + 1u);
    Cell& cell = row[cursor_col];
    stamp(cell, c, width, pen_bg.has_value(), pen_bg.value_or(CellColor{}));
    if (width == 2) {
        // The spacer copies the style, so both halves have the same background.
        Cell& spacer = row[cursor_col + 1u];
        spacer = cell;
        spacer.kind = CellKind::Spacer;
        spacer.ch = U' ';
        spacer.width = 1;
    }
    advance_cursor(width);
    last_printed_ = c;
}

// Past the last column the cursor waits for the next character to wrap it; with autowrap off there is
// nothing to wait for, so it stays on the last column and the next character overwrites it.
void Terminal::advance_cursor(int width) {
    cursor_col = static_cast<std::uint16_t>(cursor_col + width);
    if (!autowrap && cursor_col >= cols)
        cursor_col = static_cast<std::uint16_t>(cols - 1);
}

void Terminal::attach_zero_width(char32_t c) {
    Row& row = grid[cursor_row];
    // Points at the cell before the cursor, or at column 0. With a pending wrap in 80 columns this
    // is 79, or 78 if a wide character ends there.
    std::size_t target = cursor_col == 0 ? 0 : std::min<std::size_t>(cols, cursor_col) - 1;
    if (target != 0 && row[target].kind == CellKind::Spacer)
        --target;
    Cell& cell = row[target];
    if (cell.kind == CellKind::Char) {
        // The mark joins the existing character; an empty cell first becomes a space to carry it.
        cell.extra.append(c);
    } else if (cell.kind == CellKind::Empty) {
        cell.kind = CellKind::Char;
        cell.ch = U' ';
        cell.width = 1;
        cell.extra.append(c);
    }
}

void Terminal::execute(std::uint8_t byte) {
    switch (byte) {
    case 0x08:
        settle_pending_wrap();
        cursor_col = saturating_dec(cursor_col);
        break;
    case 0x09:
        next_tab(1);
        break;
    case 0x0A:
        line_feed();
        break;
    case 0x0D:
        cursor_col = 0;
        break;
    case 0x0E:
        shift_ = 1;
        break; // SO: G1
    case 0x0F:
        shift_ = 0;
        break; // SI: G0
    default:
        break;
    }
}

void Terminal::next_tab(std::size_t n) {
    if (cols == 0 || cursor_col >= cols)
        return; // a pending wrap stays pending
    // From column 3 with default stops, one tab goes to 8 and two to 16. Without a further stop it
    // ends on the last column, where a large n also stops counting.
    while (n-- > 0) {
        std::size_t col = cursor_col;
        do
            ++col;
        while (col < cols && !tab_stops_[col]);
        cursor_col = static_cast<std::uint16_t>(std::min<std::size_t>(col, cols - 1u));
        if (cursor_col == cols - 1u)
            break;
    }
}

// Column 0 is the limit even without a stop there. From column 10 with default stops, one step
// goes to 8 and two to 0.
void Terminal::previous_tab(std::size_t n) {
    std::size_t col = std::min<std::size_t>(cursor_col, saturating_dec(cols));
    while (n-- > 0 && col > 0) {
        do
            --col;
        while (col > 0 && !tab_stops_[col]);
    }
    cursor_col = static_cast<std::uint16_t>(col);
}

void Terminal::scroll_up(std::size_t n) {
    const std::uint16_t top = effective_top(), bottom = effective_bottom();
    if (n == 0 || scroll_top >= bottom)
        return;
    // No more than the region's height: margins 5 and 10 allow 6 rows, after which the region is
    // blank.
    const std::size_t count = std::min<std::size_t>(n, bottom - top + 1u);
    const Cell blank = erased_cell();
    for (std::size_t i = 0; i < count; ++i) {
        Row removed = std::move(grid[top]);
        grid.erase(grid.begin() + top);
        // Rows that leave a full-screen program's screen are not the shell's history.
        if (top == 0 && !alt_screen) {
            scrollback.push_back(std::move(removed));
            removed = Row();
            if (scrollback.size() > SCROLLBACK_LIMIT) {
                removed = std::move(scrollback.front()); // its storage makes the new row
                scrollback.pop_front();
            }
            // The grid's rows now have higher numbers, while those already stored keep theirs.
            ++last_line;
            // The offset counts from the bottom, so a reader looking at history needs one more row
            // to keep the same text in view. At the oldest row it cannot grow, and the view moves
            // on.
            if (scroll_offset > 0 || scroll_fraction > 0.0f) {
                if (scroll_offset < scrollback.size())
                    ++scroll_offset;
                else
                    scroll_fraction = 0.0f;
            }
        }
        removed.resize(cols);
        fill_plain(removed.begin(), removed.end(), blank);
        // After the erase above, this index is the place just behind the region's remaining rows,
        // so rows below the margin do not move.
        grid.insert(grid.begin() + bottom, std::move(removed));
    }
}

// The reverse of scroll_up. Rows pushed out at the bottom are lost, and neither the history nor
// the line numbers change.
void Terminal::scroll_down(std::size_t n) {
    const std::uint16_t top = effective_top(), bottom = effective_bottom();
    if (n == 0 || scroll_top >= bottom)
        return;
    const std::size_t count = std::min<std::size_t>(n, bottom - top + 1u);
    const Cell blank = erased_cell();
    for (std::size_t i = 0; i < count; ++i) {
        Row removed = std::move(grid[bottom]);
        grid.erase(grid.begin() + bottom);
        removed.resize(cols);
        fill_plain(removed.begin(), removed.end(), blank);
        grid.insert(grid.begin() + top, std::move(removed));
    }
}

namespace {

// Keeps the top left part and does not rewrap text. Cutting a row can split a wide character,
// hence the repair.
std::vector<Row> resized_grid(const std::vector<Row>& old, std::uint16_t cols, std::uint16_t rows) {
    std::vector<Row> fresh(rows, Row(cols));
    for (std::size_t r = 0; r < std::min<std::size_t>(rows, old.size()); ++r) {
        const std::size_t n = std::min<std::size_t>(cols, old[r].size());
        std::copy_n(old[r].begin(), n, fresh[r].begin());
        Terminal::repair_row(fresh[r]);
    }
    return fresh;
}

} // namespace

void Terminal::resize(std::uint16_t new_cols, std::uint16_t new_rows) {
    if (new_cols == cols && new_rows == rows)
        return;
    grid = resized_grid(grid, new_cols, new_rows);
    other_grid_ = resized_grid(other_grid_, new_cols, new_rows);
    // The top row stays where it is, so its line number must too: with last_line 99, going from 24
    // to 30 rows gives 105.
    last_line = std::max<std::uint64_t>(saturating_dec(new_rows), last_line + new_rows - rows);
    cursor_row = std::min(cursor_row, saturating_dec(new_rows));
    // This also ends a pending wrap.
    cursor_col = std::min(cursor_col, saturating_dec(new_cols));
    for (auto* saved : {&saved_main_, &saved_alt_}) {
        if (!*saved)
            continue;
        (*saved)->row = std::min((*saved)->row, saturating_dec(new_rows));
        (*saved)->col = std::min((*saved)->col, saturating_dec(new_cols));
    }
    const std::size_t old_cols = cols;
    tab_stops_.resize(new_cols);
    // Stops in the old columns are left as they were set; only added columns get the default of
    // every eighth.
    for (std::size_t i = old_cols; i < new_cols; ++i)
        tab_stops_[i] = i % 8 == 0;
    rows = new_rows;
    cols = new_cols;
    if (scroll_offset > scrollback.size()) {
        scroll_offset = scrollback.size();
        scroll_fraction = 0.0f;
    }
    // Margins set for the old size no longer apply, so the region becomes the whole screen again.
    scroll_top = 0;
    scroll_bottom.reset();
}

// Restores the rule that a wide Char is followed by its Spacer. Complete pairs get the same style
// on both halves, and a half on its own is blanked, such as a wide character whose right half was
// cut off at column 79.
void Terminal::repair_row(Row& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        Cell& cell = row[i];
        if (cell.kind == CellKind::Char && cell.width == 2) {
            if (i + 1 < row.size() && row[i + 1].kind == CellKind::Spacer) {
                Cell& spacer = row[i + 1];
                spacer.fg = cell.fg;
                spacer.bg = cell.bg;
                spacer.has_bg = cell.has_bg;
                spacer.bold = cell.bold;
                spacer.inverse = cell.inverse;
                spacer.underline = cell.underline;
                // Skips the spacer just matched, which would otherwise be blanked as a lone one.
                ++i;
            } else {
                cell = Cell{};
            }
        } else if (cell.kind == CellKind::Spacer) {
            cell = Cell{};
        }
    }
}

// Blanks the cell and, if it is part of a wide character, the other half too, whichever half col
// names. A column past the end is ignored.
void Terminal::clear_occupied_cell(Row& row, std::size_t col) {
    if (col >= row.size())
        return;
    std::size_t start = col;
    if (col > 0 && row[col].kind == CellKind::Spacer)
        start = col - 1;
    if (row[start].kind == CellKind::Char && row[start].width == 2) {
        row[start] = Cell{};
        if (start + 1 < row.size())
            row[start + 1] = Cell{};
    } else {
        row[start] = Cell{};
    }
}

} // namespace term
