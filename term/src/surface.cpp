/*
 * Builds the widget tree for a terminal session and tells where its cursor is. draw takes the
 * laid-out rows, splits them into segments that start at prompt boundaries, and stacks a strip and
 * a grid for each in a clipped column. Row cells become styled runs through row_runs, with colours
 * looked up by resolve. draw and cursor_cell each add up strip and row heights on their own, so
 * the two sums and the session's layout must stay in step. The session is only read here.
 */
#include "term/surface.hpp"

#include <ui/color.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace term::surface {
namespace {

struct SurfaceMessage {};
using SurfaceElement = gui::Element<SurfaceMessage>;

// Levels run 0, 95, 135, 175, 215, 255: the first step is larger than the others, so 0 needs its
// own case.
float cube_level(int v) {
    return v == 0 ? 0.0f : static_cast<float>(55 + 40 * v) / 255.0f;
}

// True for a cell that can be left out at the end of a row without a visible change. A space with
// an underline, inverse or a background still paints something and is kept.
bool trailing_blank(const Cell& cell) {
    const bool plain =
        cell.kind == CellKind::Empty || (cell.kind == CellKind::Char && cell.ch == U' ' && cell.extra.empty());
    return plain && cell.fg == CellColor{} && !cell.has_bg && !cell.bold && !cell.inverse && !cell.underline;
}

gui::CellStyle style_of(const Cell& cell, const core::theme::Theme& theme) {
    gui::CellStyle style;
    style.foreground = resolve(cell.fg, theme);
    // Left unset without a background of its own, so that the grid's default background applies.
    if (cell.has_bg)
        style.background = resolve(cell.bg, theme);
    style.bold = cell.bold;
    style.underline = cell.underline;
    style.inverse = cell.inverse;
    return style;
}

// A stretch of consecutive rows drawn as one grid, with a strip above it if its first row begins a
// block.
struct Segment {
    std::size_t first = 0; // index into the laid-out rows
    std::size_t count = 0;
    std::optional<std::int32_t> status;
    bool strip = false;
};

// Draws a thin line at a quarter of the base colour's opacity, followed by the exit marker if the
// command has a status. The total height is fixed at STRIP_HEIGHT, which the layout code counts
// on.
SurfaceElement strip(std::optional<std::int32_t> status, const GridMetrics& metrics) {
    const auto& theme = *metrics.theme;
    const core::theme::Color base = !status        ? theme.boundary_neutral
                                    : *status == 0 ? theme.boundary_ok
                                                   : theme.boundary_err;
    std::vector<SurfaceElement> items;
    items.push_back(gui::horizontal_rule(1.0f).color(ui::to_gui(base.with_alpha(base.a / 4))));
    if (auto marker = boundary_marker(status))
        items.push_back(gui::text(*marker)
                            .font(gui::Font{}.bold())
                            .size(std::min(metrics.font_size, TerminalSession::STRIP_HEIGHT))
                            .line_height(gui::LineHeight::pixels(TerminalSession::STRIP_HEIGHT))
                            .color(ui::to_gui(base)));
    return gui::row<SurfaceMessage>(std::move(items))
        .spacing(4)
        .align_items(gui::Align::Center)
        .width(gui::Length::fill())
        .height(gui::Length::fixed(TerminalSession::STRIP_HEIGHT));
}

} // namespace

gui::Color resolve(const CellColor& color, const core::theme::Theme& theme) {
    switch (color.kind) {
    case CellColor::Kind::Default:
        return ui::to_gui(theme.fg);
    case CellColor::Kind::Rgb:
        return gui::Color::rgb8(color.r, color.g, color.b);
    case CellColor::Kind::Indexed:
        break;
    }
    const int i = color.index;
    const auto& a = theme.ansi;
    const auto& b = theme.ansi_bright;
    const core::theme::Color named[16] = {a.black, a.red, a.green, a.yellow, a.blue, a.magenta, a.cyan, a.white,
                                          b.black, b.red, b.green, b.yellow, b.blue, b.magenta, b.cyan, b.white};
    // The palette entries are made opaque whatever alpha the theme gives them.
    if (i < 16)
        return ui::to_gui(named[i].with_alpha(1.0f));
    // Indexes 16 to 231 form a cube with six levels per channel, red changing slowest. For 208, n
    // is 192, which gives levels 5, 2 and 0, so red 255, green 135 and blue 0.
    if (i < 232) {
        const int n = i - 16;
        return {cube_level(n / 36), cube_level((n / 6) % 6), cube_level(n % 6), 1.0f};
    }
    // The 24 greys go in steps of 10, from 8 at index 232 to 238 at index 255.
    if (i < 256) {
        const float grey = static_cast<float>(8 + 10 * (i - 232)) / 255.0f;
        return {grey, grey, grey, 1.0f};
    }
    return ui::to_gui(theme.fg);
}

// Joins neighbouring cells of equal style and column width into one run, so a plain "ab" followed
// by a bold "c" gives two runs. Blank cells at the end are left out, which makes an empty row an
// empty list.
std::vector<gui::GridRun> row_runs(const Row& cells, const core::theme::Theme& theme) {
    std::size_t end = cells.size();
    while (end > 0 && trailing_blank(cells[end - 1]))
        --end;
    std::vector<gui::GridRun> runs;
    bool open = false; // the last run takes more cells of its style
    for (std::size_t c = 0; c < end; ++c) {
        const Cell& cell = cells[c];
        // The wide character before it already covers this column, as its run has a width of two.
        if (cell.kind == CellKind::Spacer)
            continue;
        const gui::CellStyle style = style_of(cell, theme);
        std::string text;
        cell.append_text(text);
        const int columns = cell.kind == CellKind::Char ? std::clamp<int>(cell.width, 1, 2) : 1;
        // A character with combining marks gets a run to itself, and closing it keeps the next
        // cell from being added.
        const bool cluster = cell.kind == CellKind::Char && !cell.extra.empty();
        if (open && !cluster && runs.back().style == style && runs.back().columns == columns) {
            runs.back().text += text;
            continue;
        }
        runs.push_back({std::move(text), style, columns, cluster});
        open = !cluster;
    }
    return runs;
}

// No status gives no marker, zero a tick, and other values a cross with the number, such as "×
// 127".
std::optional<std::string> boundary_marker(std::optional<std::int32_t> status) {
    if (!status)
        return std::nullopt;
    if (*status == 0)
        return std::string("√");
    return "× " + std::to_string(*status);
}

// Gives the cursor's rectangle relative to the surface, or none when history is scrolled into view
// or the cursor is hidden. Unlike draw it ignores focus and blinking, so the place stays known
// while the block is not painted.
std::optional<QRectF> cursor_cell(const TerminalSession& session, const GridMetrics& metrics) {
    const Terminal& t = session.terminal;
    if (t.scroll_offset != 0 || !t.cursor_visible || t.rows == 0)
        return std::nullopt;
    auto [row, col] = t.cursor();
    const Row& cells = t.grid[row];
    // On the right half of a wide character, the cursor belongs to the left half.
    if (col > 0 && col < cells.size() && cells[col].kind == CellKind::Spacer)
        --col;
    const std::uint64_t line = t.first_grid_line() + row;
    const ScrolledRows laid = session.laid_out_rows(metrics.row_height);
    // As draw lays the rows out: a prompt strip above each row that begins a block.
    float top = -laid.shift;
    for (const auto& visible : laid.rows) {
        if (session.begins_block(visible.line))
            top += TerminalSession::STRIP_HEIGHT;
        if (visible.line == line)
            return QRectF(col * metrics.cell_width, top, metrics.cell_width, metrics.row_height);
        top += metrics.row_height;
    }
    // The layout may have dropped the cursor's row.
    return std::nullopt;
}

// Returns the widget and the rectangle of the painted cursor. The rectangle is empty when the
// cursor is not painted, for example without focus or in the off phase of a blink.
Drawn draw(const TerminalSession& session, const GridMetrics& metrics, bool focused) {
    const auto& theme = *metrics.theme;
    const Terminal& t = session.terminal;
    const ScrolledRows laid = session.laid_out_rows(metrics.row_height);

    std::optional<GridPoint> cursor;
    // The check on rows must come before the grid is indexed below.
    if (t.scroll_offset == 0 && focused && session.cursor_blink_on && t.cursor_visible && t.rows > 0) {
        auto [row, col] = t.cursor();
        const Row& cells = t.grid[row];
        if (col > 0 && col < cells.size() && cells[col].kind == CellKind::Spacer)
            --col;
        cursor = GridPoint{t.first_grid_line() + row, col};
    }
    std::optional<std::pair<GridPoint, GridPoint>> selected;
    if (session.selection)
        selected = std::minmax(session.selection->anchor, session.selection->head);

    // Rows split into runs of rows under each prompt strip.
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < laid.rows.size(); ++i) {
        const std::uint64_t line = laid.rows[i].line;
        // The top row needs a segment even if its block began further up; that segment has no
        // strip.
        if (session.begins_block(line) || segments.empty()) {
            Segment s{i, 0, std::nullopt, false};
            if (session.begins_block(line)) {
                s.strip = true;
                for (const auto& b : t.boundaries)
                    if (b.line == line) {
                        s.status = b.status;
                        break;
                    }
            }
            segments.push_back(s);
        }
        ++segments.back().count;
    }

    const gui::CellMetrics cell_metrics{metrics.cell_width, metrics.row_height, metrics.font_size};
    std::vector<SurfaceElement> items;
    std::optional<QRectF> caret;
    float top = -laid.shift;
    for (const Segment& s : segments) {
        if (s.strip) {
            items.push_back(strip(s.status, metrics));
            top += TerminalSession::STRIP_HEIGHT;
        }
        std::vector<gui::GridRow> rows;
        rows.reserve(s.count);
        for (std::size_t i = s.first; i < s.first + s.count; ++i)
            rows.push_back({row_runs(*laid.rows[i].cells, theme), {}});
        auto grid = gui::grid<SurfaceMessage>(std::move(rows), cell_metrics)
                        .columns(std::max<int>(1, session.pty_cols))
                        .colors(ui::to_gui(theme.fg), ui::to_gui(theme.bg));
        const std::uint64_t first_line = laid.rows[s.first].line;
        // Counts on the laid-out rows having consecutive line numbers. A segment holds at least
        // one row, so this cannot fall below first_line.
        const std::uint64_t last_line = first_line + s.count - 1;
        if (cursor && cursor->line >= first_line && cursor->line <= last_line) {
            const int row = static_cast<int>(cursor->line - first_line);
            grid.caret(gui::GridCaret{
                {row, cursor->col}, gui::CaretShape::Block, ui::to_gui(theme.cursor), ui::to_gui(theme.bg)});
            caret = QRectF(cursor->col * metrics.cell_width, top + static_cast<float>(row) * metrics.row_height,
                           metrics.cell_width, metrics.row_height);
        }
        if (selected && selected->first.line <= last_line && selected->second.line >= first_line) {
            gui::GridSelection selection;
            selection.start =
                selected->first.line < first_line
                    ? gui::CellPosition{0, 0}
                    : gui::CellPosition{static_cast<int>(selected->first.line - first_line), selected->first.col};
            selection.end =
                selected->second.line > last_line
                    ? gui::CellPosition{static_cast<int>(s.count), 0}
                    : gui::CellPosition{static_cast<int>(selected->second.line - first_line), selected->second.col + 1};
            selection.background = ui::to_gui(theme.selection);
            selection.foreground = ui::to_gui(theme.bg);
            grid.selection(selection);
        }
        items.push_back(std::move(grid));
        top += static_cast<float>(s.count) * metrics.row_height;
    }

    // The negative padding pulls the rows up by the hidden part of the first one, and the clip
    // cuts it off.
    SurfaceElement content = gui::container<SurfaceMessage>(gui::column<SurfaceMessage>(std::move(items)).spacing(0))
                                 .padding(gui::Padding{-laid.shift, 0, 0, 0})
                                 .width(gui::Length::fill())
                                 .height(gui::Length::fill())
                                 .clip()
                                 .style(gui::ContainerStyle{.background = ui::to_gui(theme.bg)});
    // Without focus, a translucent layer of the background colour lies over the content and fades
    // it.
    if (!focused) {
        gui::ContainerStyle dim;
        dim.background = ui::to_gui(theme.bg.with_alpha(0.6f));
        content = gui::stack<SurfaceMessage>({content, gui::container<SurfaceMessage>(gui::space())
                                                           .width(gui::Length::fill())
                                                           .height(gui::Length::fill())
                                                           .style(dim)});
    }
    return {content.widget(), caret};
}

} // namespace term::surface
