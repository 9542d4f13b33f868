#include "term/terminal.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace term {
namespace {

std::uint16_t at_least_one(std::uint16_t v) {
    return v == 0 ? 1 : v;
}
std::uint16_t one_less(std::uint16_t v) {
    return v > 0 ? v - 1 : 0;
}

} // namespace

void Terminal::erase_span(Row& row, std::size_t begin, std::size_t end) {
    end = std::min(end, row.size());
    if (begin >= end)
        return;
    // Whole wide characters only: half of one would break the row.
    if (begin > 0 && row[begin].kind == CellKind::Spacer)
        --begin;
    if (row[end - 1].kind == CellKind::Char && row[end - 1].width == 2 && end < row.size())
        ++end;
    fill_plain(row.begin() + static_cast<std::ptrdiff_t>(begin), row.begin() + static_cast<std::ptrdiff_t>(end),
               erased_cell());
}

// After cells were inserted or deleted at c, only the wide characters at the seams can have lost a half.
void Terminal::repair_edges(Row& row, std::size_t c, std::size_t k) {
    const std::size_t n = row.size();
    auto repair_at = [&](std::size_t i) {
        if (i >= n)
            return;
        Cell& cell = row[i];
        if (cell.kind == CellKind::Spacer) {
            if (i == 0 || row[i - 1].kind != CellKind::Char || row[i - 1].width != 2)
                cell = Cell{};
        } else if (cell.kind == CellKind::Char && cell.width == 2) {
            if (i + 1 >= n || row[i + 1].kind != CellKind::Spacer)
                cell = Cell{};
        }
    };
    for (std::size_t i : {c - 1, c, c + k - 1, c + k, n - k - 1, n - k, n - 1})
        if (i < n)
            repair_at(i);
}

void Terminal::insert_blank_cells(std::size_t n) {
    const std::size_t c = std::min<std::size_t>(one_less(cols), cursor_col);
    const std::size_t k = std::min<std::size_t>(cols - c, n);
    Row& row = grid[cursor_row];
    std::move_backward(row.begin() + static_cast<std::ptrdiff_t>(c), row.end() - static_cast<std::ptrdiff_t>(k),
                       row.end());
    fill_plain(row.begin() + static_cast<std::ptrdiff_t>(c), row.begin() + static_cast<std::ptrdiff_t>(c + k),
               erased_cell());
    repair_edges(row, c, k);
}

void Terminal::cursor_to(std::uint32_t row_param, std::uint32_t col_param, bool set_col) {
    const std::uint32_t r = row_param > 0 ? row_param - 1 : 0;
    if (origin_mode) {
        // An inverted region (top below bottom) puts the cursor on its top row.
        const std::uint32_t top = effective_top(), bottom = std::max<std::uint32_t>(top, effective_bottom());
        cursor_row = static_cast<std::uint16_t>(std::min(top + r, bottom));
    } else {
        cursor_row = static_cast<std::uint16_t>(std::min<std::uint32_t>(r, one_less(rows)));
    }
    if (set_col)
        cursor_col =
            static_cast<std::uint16_t>(col_param > 0 ? std::min<std::uint32_t>(one_less(cols), col_param - 1) : 0);
}

void Terminal::csi_dispatch(const CsiParams& params, std::span<const std::uint8_t> intermediates, bool,
                            char final_char) {
    if (!intermediates.empty())
        return csi_with_intermediate(params, intermediates[0], final_char);
    if (csi_without_screen(params, final_char) || rows == 0 || cols == 0)
        return;
    const std::uint16_t row_before = cursor_row;
    csi_on_screen(params, final_char);
    if (cursor_row != row_before)
        settle_pending_wrap();
}

// Private modes, and the soft reset; other private or intermediate forms (vim's CSI > 4 ; 2 m asks for
// modified keys, not underlining) must not be taken for their plain namesakes.
void Terminal::csi_with_intermediate(const CsiParams& params, std::uint8_t intermediate, char final_char) {
    if (intermediate == '?' && (final_char == 'h' || final_char == 'l')) {
        for (std::size_t i = 0; i < params.size(); ++i)
            set_private_mode(params.first(i), final_char == 'h');
    } else if (intermediate == '!' && final_char == 'p') {
        soft_reset();
    }
}

// The sequences that leave the screen alone (attributes, reports, insert mode); false for the others.
bool Terminal::csi_without_screen(const CsiParams& params, char final_char) {
    const std::uint16_t p = params.first(0);
    switch (final_char) {
    case 'm':
        handle_sgr(params);
        return true;
    case 'c':
        report("\x1b[?6c");
        return true;
    case 'n':
        if (p == 5)
            report("\x1b[0n");
        else if (p == 6)
            report(fmt::format("\x1b[{};{}R", cursor_row + 1, cursor_col + 1));
        return true;
    case 'h':
    case 'l':
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params.first(i) == 4)
                insert_mode = final_char == 'h';
        return true;
    default:
        return false;
    }
}

void Terminal::csi_on_screen(const CsiParams& params, char final_char) {
    const std::uint16_t p = params.first(0);
    const std::uint16_t n = at_least_one(p);
    const std::uint16_t top = effective_top(), bottom = effective_bottom();
    Row& row = grid[cursor_row];
    const std::size_t c = std::min<std::size_t>(one_less(cols), cursor_col);
    switch (final_char) {
    case '@':
        insert_blank_cells(n);
        break;
    case 'A': {
        const std::uint16_t limit = origin_mode ? top : 0;
        cursor_row = std::max<std::uint16_t>(limit, cursor_row > n ? cursor_row - n : 0);
        break;
    }
    case 'B': {
        const std::uint16_t limit = origin_mode ? bottom : one_less(rows);
        cursor_row = static_cast<std::uint16_t>(std::min<std::uint32_t>(limit, cursor_row + std::uint32_t{n}));
        break;
    }
    case 'C':
        cursor_col = static_cast<std::uint16_t>(std::min<std::uint32_t>(one_less(cols), cursor_col + std::uint32_t{n}));
        break;
    case 'D':
        settle_pending_wrap();
        cursor_col = cursor_col > n ? cursor_col - n : 0;
        break;
    case 'G':
        cursor_col = p > 0 ? std::min<std::uint16_t>(one_less(cols), p - 1) : 0;
        break;
    case 'H':
    case 'f':
        cursor_to(p, params.first(1), true);
        break;
    case 'd':
        cursor_to(p, 0, false);
        break;
    case 'J':
        ed(p, row, c);
        break;
    case 'K':
        el(p, row, c);
        break;
    case 'L':
        il(n, bottom);
        break;
    case 'M':
        dl(n, bottom);
        break;
    case 'P':
        dch(row, c, n);
        break;
    case 'S':
        scroll_up(n);
        break;
    case 'T':
        scroll_down(n);
        break;
    case 'X':
        erase_span(row, c, c + n);
        break;
    case 'Z':
        previous_tab(n);
        break;
    case 'b':
        rep(n);
        break;
    case 'g':
        if (p == 0)
            tab_stops_[c] = false;
        else if (p == 3)
            std::fill(tab_stops_.begin(), tab_stops_.end(), false);
        break;
    case 'r':
        decstbm(p, params.first(1));
        break;
    case 's':
        save_cursor();
        break;
    case 'u':
        restore_cursor();
        break;
    default:
        break; // everything else is ignored
    }
}

// Erase in display: below the cursor (0), above it (1), all (2, and 3 as there is no scrollback here).
void Terminal::ed(std::uint16_t p, Row& row, std::size_t c) {
    if (p == 0) {
        erase_span(row, c, cols); // a pending wrap erases the last column too, as xterm and libvterm do
        for (std::size_t r = cursor_row + 1u; r < rows; ++r)
            erase_span(grid[r], 0, cols);
    } else if (p == 1) {
        for (std::size_t r = 0; r < cursor_row; ++r)
            erase_span(grid[r], 0, cols);
        erase_span(row, 0, c + 1);
    } else if (p == 2 || p == 3) {
        for (auto& r : grid)
            erase_span(r, 0, cols);
    }
}

// Erase in line: right of the cursor (0), left of it (1), the whole line (2).
void Terminal::el(std::uint16_t p, Row& row, std::size_t c) {
    if (p == 0)
        erase_span(row, c, cols);
    else if (p == 1)
        erase_span(row, 0, c + 1);
    else if (p == 2)
        erase_span(row, 0, cols);
}

// Insert n blank lines at the cursor, within the scrolling region; the lines pushed past its bottom go.
void Terminal::il(std::uint16_t n, std::uint16_t bottom) {
    if (cursor_row > bottom)
        return;
    const std::size_t k = std::min<std::size_t>(n, bottom - cursor_row + 1u);
    const auto at = grid.begin() + cursor_row, end = grid.begin() + bottom + 1;
    // Rotating the rows moves them; the ones that fall off become the blank ones.
    std::rotate(at, end - static_cast<std::ptrdiff_t>(k), end);
    for (std::size_t i = 0; i < k; ++i)
        at[static_cast<std::ptrdiff_t>(i)].assign(cols, erased_cell());
}

// Delete n lines at the cursor, within the scrolling region; blank lines come in at its bottom.
void Terminal::dl(std::uint16_t n, std::uint16_t bottom) {
    if (cursor_row > bottom)
        return;
    const std::size_t k = std::min<std::size_t>(n, bottom - cursor_row + 1u);
    const auto at = grid.begin() + cursor_row, end = grid.begin() + bottom + 1;
    std::rotate(at, at + static_cast<std::ptrdiff_t>(k), end);
    for (std::size_t i = 0; i < k; ++i)
        end[-1 - static_cast<std::ptrdiff_t>(i)].assign(cols, erased_cell());
}

// Delete n characters at the cursor; the line's end fills with blanks.
void Terminal::dch(Row& row, std::size_t c, std::uint16_t n) {
    const std::size_t k = std::min<std::size_t>(cols - c, n);
    std::move(row.begin() + static_cast<std::ptrdiff_t>(c + k), row.end(),
              row.begin() + static_cast<std::ptrdiff_t>(c));
    fill_plain(row.end() - static_cast<std::ptrdiff_t>(k), row.end(), erased_cell());
    repair_edges(row, c, k);
}

// Repeat the last printed character n times, never more than a screenful.
void Terminal::rep(std::uint16_t n) {
    if (!last_printed_)
        return;
    const std::size_t times = std::min<std::size_t>(n, std::size_t{rows} * cols);
    for (std::size_t i = 0; i < times; ++i)
        print(*last_printed_);
}

// Set the scrolling region (1-based top and bottom; 0 or none for the screen's edges); the cursor goes home.
void Terminal::decstbm(std::uint16_t top_param, std::uint16_t bottom_param) {
    scroll_top = top_param > 0 ? std::min<std::uint16_t>(one_less(rows), top_param - 1) : 0;
    const std::uint16_t b = bottom_param > 0 ? bottom_param : rows;
    scroll_bottom = std::min<std::uint16_t>(one_less(rows), one_less(b));
    cursor_row = origin_mode ? effective_top() : 0;
    cursor_col = 0;
}

void Terminal::handle_sgr(const CsiParams& params) {
    std::array<std::uint16_t, CsiParams::MAX> values{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < params.size(); ++i)
        values[count++] = params.first(i);
    if (count == 0)
        values[count++] = 0;
    auto extended = [&](std::size_t& i) -> std::optional<CellColor> {
        // i is at the 38 or 48; it ends on the last value consumed.
        if (i + 1 < count && values[i + 1] == 5) {
            if (i + 2 >= count) {
                i = count;
                return std::nullopt;
            }
            i += 2;
            return CellColor::indexed(values[i]);
        }
        if (i + 1 < count && values[i + 1] == 2) {
            if (i + 4 >= count) {
                i = count;
                return std::nullopt;
            }
            const auto color =
                CellColor::rgb(static_cast<std::uint8_t>(values[i + 2]), static_cast<std::uint8_t>(values[i + 3]),
                               static_cast<std::uint8_t>(values[i + 4]));
            i += 4;
            return color;
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = values[i];
        if (v == 0) {
            pen_fg = CellColor{};
            pen_bg.reset();
            pen_bold = pen_inverse = pen_underline = false;
        } else if (v == 1) {
            pen_bold = true;
        } else if (v == 22) {
            pen_bold = false;
        } else if (v == 4) {
            // CSI 4 : 0 m is the colon form of "no underline"
            const auto param = params.size() > i ? params[i] : std::span<const std::uint16_t>{};
            pen_underline = !(param.size() > 1 && param[1] == 0);
        } else if (v == 24) {
            pen_underline = false;
        } else if (v == 7) {
            pen_inverse = true;
        } else if (v == 27) {
            pen_inverse = false;
        } else if (v >= 30 && v <= 37) {
            pen_fg = CellColor::indexed(v - 30);
        } else if (v == 38) {
            if (auto color = extended(i))
                pen_fg = *color;
        } else if (v == 39) {
            pen_fg = CellColor{};
        } else if (v >= 40 && v <= 47) {
            pen_bg = CellColor::indexed(v - 40);
        } else if (v == 48) {
            if (auto color = extended(i))
                pen_bg = *color;
        } else if (v == 49) {
            pen_bg.reset();
        } else if (v >= 90 && v <= 97) {
            pen_fg = CellColor::indexed(v - 82);
        } else if (v >= 100 && v <= 107) {
            pen_bg = CellColor::indexed(v - 92);
        }
    }
}

void Terminal::set_private_mode(std::uint16_t mode, bool on) {
    switch (mode) {
    case 1:
        application_cursor = on;
        break;
    case 6:
        origin_mode = on;
        cursor_row = on ? effective_top() : 0;
        cursor_col = 0;
        break;
    case 7:
        autowrap = on;
        break;
    case 25:
        cursor_visible = on;
        break;
    case 47:
        set_alt_screen(on, false, false);
        break;
    case 1047:
        set_alt_screen(on, false, true);
        break;
    case 1049:
        if (on && !alt_screen)
            save_cursor();
        set_alt_screen(on, true, false);
        if (!on)
            restore_cursor();
        break;
    case 1000:
    case 1002:
    case 1003:
        mouse_reporting = on;
        break;
    case 1004:
        focus_reporting = on;
        break;
    case 1006:
        sgr_mouse = on;
        break;
    case 2004:
        bracketed_paste = on;
        break;
    case 2026:
        synchronized_output = on;
        break;
    default:
        break;
    }
}

// The alternate screen is a grid of its own, so a full-screen program's rows never overwrite the shell's
// and never enter the scrollback.
void Terminal::set_alt_screen(bool on, bool clear_on_enter, bool clear_on_leave) {
    scroll_offset = 0;
    scroll_fraction = 0.0f;
    if (on == alt_screen)
        return;
    if (!on && clear_on_leave)
        for (auto& r : grid)
            erase_span(r, 0, cols);
    std::swap(grid, other_grid_);
    alt_screen = on;
    if (on && clear_on_enter)
        for (auto& r : grid)
            erase_span(r, 0, cols);
}

} // namespace term
