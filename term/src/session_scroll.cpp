/*
 * Turns keys, drags and wheel movement into a scroll position, and turns that position back into
 * the rows a view shows. The position is a count of history rows up from the live bottom plus a
 * pixel remainder, both kept in the terminal. scrolled_rows picks the rows at that position,
 * laid_out_rows trims them to make room for prompt strips, and hit_test walks the result to find a
 * cell. While the program takes mouse reports or uses the alternate screen, the wheel sends bytes
 * to it and leaves the position alone.
 */
#include "term/session.hpp"

#include "term/keys.hpp"

#include <algorithm>
#include <cmath>

namespace term {
namespace {

// Text attributes do not count here, so an underlined space is still blank, but a space with a
// background is content.
bool blank_for_layout(const Cell& cell) {
    const bool empty_content =
        cell.kind == CellKind::Empty || (cell.kind == CellKind::Char && cell.ch == U' ' && cell.extra.empty());
    return empty_content && !cell.has_bg;
}

bool row_has_content(const Row& row) {
    return !std::all_of(row.begin(), row.end(), blank_for_layout);
}

} // namespace

bool TerminalSession::scroll_key(const gui::Key& key, const gui::Modifiers& modifiers) {
    if (!modifiers.shift || terminal.alt_screen)
        return false;
    const std::size_t history = terminal.scrollback.size();
    // A page is one row short of the screen: 24 rows move by 23, so one row stays in view. The
    // least step is 1.
    const std::size_t page = std::max<std::size_t>(1, pty_rows > 0 ? pty_rows - 1u : 0u);
    std::size_t& offset = terminal.scroll_offset;
    if (key.is_named(gui::NamedKey::Home))
        offset = history;
    else if (key.is_named(gui::NamedKey::End))
        offset = 0;
    else if (key.is_named(gui::NamedKey::PageUp))
        offset = std::min(history, offset + page);
    else if (key.is_named(gui::NamedKey::PageDown))
        offset = offset > page ? offset - page : 0;
    else
        return false;
    // Keys land on whole rows, so pixels left over from a drag are dropped.
    terminal.scroll_fraction = 0;
    return true;
}

// Works on one pixel distance from the bottom and then splits it again. With rows of 20, an offset
// of 2, a fraction of 5 and a drag of 18, p is 63, which gives offset 3 and fraction 3. Returns
// whether the position changed.
bool TerminalSession::drag_scroll(float distance, float row_height) {
    if (terminal.alt_screen || !(row_height > 0))
        return false;
    const std::size_t old_offset = terminal.scroll_offset;
    const float old_fraction = terminal.scroll_fraction;
    const float limit = row_height * static_cast<float>(terminal.scrollback.size());
    const float p = std::clamp(
        distance + terminal.scroll_fraction + row_height * static_cast<float>(terminal.scroll_offset), 0.0f, limit);
    terminal.scroll_offset = static_cast<std::size_t>(std::floor(p / row_height));
    terminal.scroll_fraction = p - row_height * static_cast<float>(terminal.scroll_offset);
    return terminal.scroll_offset != old_offset || terminal.scroll_fraction != old_fraction;
}

void TerminalSession::wheel_at(std::optional<GridPoint> cell, std::uint8_t steps_per_notch, float distance,
                               float row_height) {
    if (!terminal.mouse_reporting && !terminal.alt_screen) {
        drag_scroll(distance, row_height);
        return;
    }
    if (!(row_height > 0))
        return;
    const float s = static_cast<float>(steps_per_notch) * distance / row_height;
    // A NaN let through would stay in wheel_remainder and spoil later events.
    if (s == 0 || !std::isfinite(s))
        return;
    // A change of direction drops the remainder, so it does not eat into the first movement the
    // other way.
    if ((s > 0) != (wheel_remainder > 0) && wheel_remainder != 0)
        wheel_remainder = 0;
    // Slow movement adds up. With 3 steps per notch, a distance of 10 and rows of 20, s is 1.5:
    // the first event sends 1 step and keeps 0.5, the second sends 2 and keeps 0.
    const float t = s + wheel_remainder;
    wheel_remainder = t - std::trunc(t);
    // The clamp bounds the output of one event and keeps the cast in range. Steps beyond 1000 are
    // lost, since the remainder holds only the fraction.
    const long n = static_cast<long>(std::clamp(std::trunc(t), -1000.0f, 1000.0f));
    if (n == 0)
        return;
    std::string bytes;
    if (terminal.mouse_reporting) {
        // The cursor's place stands in when no cell within the grid is given. A pending wrap
        // leaves cursor_col equal to cols, hence the limit.
        std::uint32_t col = std::min<std::uint32_t>(terminal.cursor_col, terminal.cols > 0 ? terminal.cols - 1u : 0u);
        std::uint32_t row = terminal.cursor_row;
        if (cell) {
            const auto rows = scrolled_rows(row_height).rows;
            const std::uint64_t top = rows.empty() ? 0 : rows.front().line;
            if (cell->line >= top && cell->line - top < terminal.rows) {
                row = static_cast<std::uint32_t>(cell->line - top);
                col = cell->col;
            }
        }
        const std::string report = encode_wheel(n > 0, col, row, terminal.sgr_mouse);
        for (long i = 0; i < std::labs(n); ++i)
            bytes += report;
    } else {
        for (long i = 0; i < std::labs(n); ++i)
            bytes += n > 0 ? "\x1b[A" : "\x1b[B";
    }
    write(bytes);
}

ScrolledRows TerminalSession::scrolled_rows(float row_height) const {
    ScrolledRows out;
    const std::size_t history = terminal.scrollback.size();
    const std::size_t first = history > terminal.scroll_offset ? history - terminal.scroll_offset : 0;
    out.rows = terminal.visible_rows(first, first + terminal.rows);
    if (terminal.scroll_fraction > 0 && !out.rows.empty() && out.rows.front().line > 0 && first > 0) {
        // With a fraction, part of one older row shows at the top. For rows of 20 and a fraction
        // of 5, shift is 15: that many pixels of the row are hidden and 5 show.
        out.rows.insert(out.rows.begin(), terminal.visible_rows(first - 1, first).front());
        out.shift = row_height - terminal.scroll_fraction;
        out.height = row_height * static_cast<float>(pty_rows + 1);
    } else {
        out.height = row_height * static_cast<float>(pty_rows);
    }
    return out;
}

bool TerminalSession::begins_block(std::uint64_t line) const {
    if (terminal.alt_screen)
        return false;
    return std::any_of(terminal.boundaries.begin(), terminal.boundaries.end(),
                       [&](const BlockBoundary& b) { return b.line == line; });
}

ScrolledRows TerminalSession::laid_out_rows(float row_height) const {
    ScrolledRows out = scrolled_rows(row_height);
    if (out.rows.empty())
        return out;
    std::size_t last = out.rows.size() - 1;
    // At the live bottom, blank rows below both the content and the cursor are given up first, so
    // strips use their space before they push rows off the top.
    if (terminal.scroll_offset == 0) {
        std::size_t content = 0;
        for (std::size_t i = 0; i < out.rows.size(); ++i)
            if (row_has_content(*out.rows[i].cells))
                content = i;
        const bool extra_row = out.shift > 0;
        // The row inserted for the fraction moves the grid's rows one index down.
        const std::size_t cursor = terminal.cursor_row + (extra_row ? 1u : 0u);
        last = std::min(last, std::max(content, cursor));
    }
    float total = 0;
    // Rows are taken from the bottom up until the next one with its strip would not fit. The first
    // one is taken whatever its height, so the result is not empty.
    std::size_t first = last + 1;
    while (first > 0) {
        const float need = row_height + (begins_block(out.rows[first - 1].line) ? STRIP_HEIGHT : 0.0f);
        if (first != last + 1 && total + need > out.height)
            break;
        total += need;
        --first;
    }
    out.rows = std::vector<VisibleRow>(out.rows.begin() + static_cast<std::ptrdiff_t>(first),
                                       out.rows.begin() + static_cast<std::ptrdiff_t>(last + 1));
    return out;
}

std::optional<GridPoint> TerminalSession::hit_test(PixelRect grid, PixelPoint point, float cell_width,
                                                   float row_height) const {
    if (!(grid.width > 0) || !(grid.height > 0) || !(cell_width > 0) || !(row_height > 0))
        return std::nullopt;
    const ScrolledRows laid = laid_out_rows(row_height);
    if (laid.rows.empty())
        return std::nullopt;
    // A rectangle under one pixel wide or high still has its left and top edge to clamp to.
    const float x = std::max(grid.x, std::min(point.x, grid.x + grid.width - 1)) - grid.x;
    // The first row starts shift pixels above the top edge, so adding shift measures y from the
    // start of that row.
    const float y = std::max(grid.y, std::min(point.y, grid.y + grid.height - 1)) - grid.y + laid.shift;
    const auto col = static_cast<std::uint16_t>(
        std::min<float>(std::trunc(x / cell_width), std::max(0, static_cast<int>(pty_cols) - 1)));
    float top = 0;
    for (const auto& row : laid.rows) {
        if (begins_block(row.line))
            top += STRIP_HEIGHT;
        if (y >= top && y < top + row_height)
            return GridPoint{row.line, col};
        top += row_height;
    }
    return GridPoint{laid.rows.back().line, col};
}

} // namespace term
