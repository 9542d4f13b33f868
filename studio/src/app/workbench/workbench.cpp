/*
 * Works out where the window's bands lie and how large each may be, as plain arithmetic on a
 * Workbench (sizes and switches) and a Presence (what there is to show). layout() joins the two
 * into a Layout, whose methods stack the menu bar, editor, terminal band and dock down the window.
 * Hit tests and size limits read that Layout, so they agree on the stacking. set_divider_size()
 * clamps a wanted size to its limits, and reclamp_regions() runs the stored sizes back through it
 * when the window or text has changed.
 */
#include <studio/app/workbench/workbench.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio::geometry {

// Up to a text size of 15 the chrome follows the text in proportion; beyond that it grows at half
// the rate. A size of 12 gives 0.8, and 30 gives q = 2 and so 1.5.
float chrome_scale(float text_size) {
    const float q = text_size / 15.0f;
    return q <= 1.0f ? q : 1.0f + (q - 1.0f) * 0.5f;
}

float Layout::dock_height() const {
    if (!dock_shown) {
        return 0;
    }
    float height = dock_row_height();
    if (output_shown) {
        height += output_body_height + divider_thickness;
    }
    return height;
}

float Layout::terminal_band_height() const {
    if (!terminal_shown) {
        return 0;
    }
    return static_cast<float>(tool_rows) * cell_height + terminal_padding + divider_thickness;
}

// At scale 1 the chrome parts come to 85.8, rounded up to 86, so with a cell 19 high the editor
// keeps 95 + 86 = 181.
float Layout::min_editor_height() const {
    return 5 * cell_height + std::ceil(28.8f * scale + 8.0f * scale + 33.0f * scale + 16.0f);
}

bool Layout::over_editor(float x, float y) const {
    if (y < menu_bar_height()) {
        return false;
    }
    if (y > window_height - dock_height() - terminal_band_height()) {
        return false;
    }
    return x >= (sidebar_shown ? sidebar_width + divider_thickness : 0);
}

namespace {

std::uint64_t rows_that_fit(float room, float cell_height) {
    const float rows = std::floor((std::max(room, 0.0f) - terminal_padding) / cell_height);
    // The negated comparison also sends NaN to the minimum. A room too small for min_tool_rows
    // still yields that many, so the result can be taller than the room.
    if (!(rows >= static_cast<float>(min_tool_rows))) {
        return min_tool_rows;
    }
    // The cap keeps the cast in range when a tiny or zero cell height makes the quotient huge or
    // infinite.
    return static_cast<std::uint64_t>(std::min(rows, 1e9f));
}

} // namespace

std::uint64_t Layout::max_tool_rows() const {
    // The divider comes off here and the padding in rows_that_fit, which together match what
    // terminal_band_height adds to the rows.
    const float room = window_height - menu_bar_height() - dock_height() - divider_thickness - min_editor_height();
    return rows_that_fit(room, cell_height);
}

Rect Layout::menu_bar() const {
    return {0, 0, window_width, menu_bar_height()};
}

Rect Layout::sidebar() const {
    if (!sidebar_shown) {
        return {};
    }
    const float top = menu_bar_height();
    const float bottom = window_height - dock_height() - terminal_band_height();
    return {0, top, sidebar_width, std::max(bottom - top, 0.0f)};
}

Rect Layout::editor() const {
    const float left = sidebar_shown ? sidebar_width + divider_thickness : 0;
    const float top = menu_bar_height();
    const float bottom = window_height - dock_height() - terminal_band_height();
    return {left, top, std::max(window_width - left, 0.0f), std::max(bottom - top, 0.0f)};
}

Rect Layout::terminal_band() const {
    const float height = terminal_band_height();
    return {0, window_height - dock_height() - height, window_width, height};
}

Rect Layout::dock() const {
    const float height = dock_height();
    if (height == 0) {
        return {};
    }
    return {0, window_height - height, window_width, height};
}

Layout layout(const Workbench& w, const Presence& p) {
    Layout l;
    l.window_width = w.window_width;
    l.window_height = w.window_height;
    l.tool_rows = w.tool_rows;
    l.cell_height = w.row_height;
    l.scale = chrome_scale(w.text_size);
    l.sidebar_width = w.sidebar_width;
    l.output_body_height = w.output_body_height;
    l.sidebar_shown = w.sidebar_visible && p.project_open;
    l.terminal_shown = w.terminal_visible;
    l.terminal_manager_shown = w.terminal_manager_visible;
    // A notice or an offered update brings up the dock without a project, whereas the sidebar
    // needs one open.
    l.dock_shown = p.project_open || p.notice_showing || p.update_offered;
    l.output_shown = w.output_visible;
    return l;
}

Region region_at(const Workbench& w, const Presence& p, float x, float y) {
    const Layout l = layout(w, p);
    // Works from the bottom up: this starts at the dock's top edge and moves to the terminal
    // band's top once that band is ruled out, so the sidebar test stops above the terminal.
    float bottom = l.window_height - l.dock_height();
    if (w.terminal_visible) {
        const float top = bottom - l.terminal_band_height();
        if (y > top && y <= bottom) {
            return Region::Terminal;
        }
        bottom = top;
    }
    if (p.project_open && w.sidebar_visible && y <= bottom && x < w.sidebar_width) {
        return Region::Sidebar;
    }
    return Region::Other;
}

Rect terminal_grid_rect(const Workbench& w, const Presence& p) {
    if (!w.terminal_visible) {
        return {};
    }
    const Layout l = layout(w, p);
    const float grid_height = static_cast<float>(w.tool_rows) * w.row_height;
    const float y = l.window_height - l.dock_height() - l.terminal_band_height() + divider_thickness + terminal_inset;
    const float width = std::max(l.window_width - terminal_padding - l.terminal_manager_width(), 0.0f);
    return {terminal_inset, y, width, grid_height};
}

bool over_terminal_viewport(const Workbench& w, const Presence& p, float x, float y) {
    return terminal_grid_rect(w, p).contains(x, y);
}

Size editor_region_size(const Workbench& w, const Presence& p) {
    const Layout l = layout(w, p);
    const float width = std::max(w.window_width - (l.sidebar_shown ? w.sidebar_width + divider_thickness : 0.0f), 0.0f);
    const float height =
        std::max(w.window_height - l.dock_height() - l.terminal_band_height() - l.menu_bar_height(), 0.0f);
    return {width, height};
}

std::uint16_t terminal_columns(const Workbench& w) {
    // A width of zero, below zero or NaN means there is nothing to measure against, so a fixed 80
    // is given.
    if (!(w.window_width > 0)) {
        return 80;
    }
    const float manager = (w.terminal_manager_visible ? 184.0f : 32.0f) * chrome_scale(w.text_size);
    const float columns = std::floor((w.window_width - terminal_padding - manager) / w.cell_width);
    if (!(columns >= 2)) {
        return 2;
    }
    return static_cast<std::uint16_t>(std::min(columns, static_cast<float>(std::numeric_limits<std::uint16_t>::max())));
}

bool set_divider_size(Workbench& w, const Presence& p, Divider divider, float value) {
    if (!(w.window_width > 0) || !(w.window_height > 0)) {
        return false;
    }
    const Layout l = layout(w, p);
    switch (divider) {
    case Divider::Sidebar: {
        // The outer max lets the least width win over half the window, so the upper limit cannot
        // fall below the lower one in a narrow window.
        const float maximum = std::max(std::min(w.window_width * 0.5f, max_sidebar_width), min_sidebar_width);
        const float width = std::min(std::max(value, min_sidebar_width), maximum);
        // A shift of less than one is stored but reported as no change.
        const bool changed = std::fabs(width - w.sidebar_width) >= 1;
        w.sidebar_width = width;
        return changed;
    }
    case Divider::Terminal: {
        // Undoes the band's height to get rows, rounding to the nearest: with a row height of 20,
        // a value of the padding plus 210 gives 10.5 and so 11 rows.
        const float wanted = std::round((value - terminal_padding) / w.row_height);
        const std::uint64_t maximum = l.max_tool_rows();
        std::uint64_t rows = min_tool_rows;
        if (wanted >= static_cast<float>(min_tool_rows)) {
            rows = std::min(static_cast<std::uint64_t>(std::min(wanted, 1e9f)), maximum);
        }
        const bool changed = rows != w.tool_rows;
        w.tool_rows = rows;
        // A row count that really changed drops the one remembered from before maximizing; a call
        // that ends on the same count keeps it.
        if (changed) {
            w.tool_rows_before_maximize.reset();
        }
        return changed;
    }
    case Divider::Output: {
        // The terminal is taken at its present rows here, and the Terminal case likewise takes the
        // dock at its present height, so the order of calls decides which of the two gives way.
        const float room = w.window_height - l.menu_bar_height() - l.terminal_band_height() - divider_thickness -
                           l.min_editor_height();
        const float maximum = std::max(std::max(room, 0.0f) - l.dock_row_height(), min_output_body_height);
        const float height = std::min(std::max(value, min_output_body_height), maximum);
        const bool changed = std::fabs(height - w.output_body_height) >= 1;
        w.output_body_height = height;
        return changed;
    }
    }
    return false;
}

namespace {

// Leaves out the divider, unlike Layout::terminal_band_height, because the Terminal case of
// set_divider_size takes off only the padding. Fed back there, it gives the same rows unless a
// limit cuts in.
float terminal_band_size(const Workbench& w) {
    return w.row_height * static_cast<float>(w.tool_rows) + terminal_padding;
}

} // namespace

void reclamp_regions(Workbench& w, const Presence& p) {
    // The dock's body first, against the room the window leaves it beside the editor's least height and the
    // terminal's fewest rows: a height restored from a taller window, or kept while the dock was closed, fits
    // this one. Then the terminal, which gives up rows to a body that shows; a body that shows gives way in turn
    // only where even the terminal's fewest rows leave it less. A closed dock's body keeps its height for when it
    // opens.
    Workbench fewest_rows = w;
    fewest_rows.tool_rows = min_tool_rows;
    // Done on the copy so that w keeps its own row count for the terminal step; only the clamped
    // body height is taken back.
    set_divider_size(fewest_rows, p, Divider::Output, w.output_body_height);
    w.output_body_height = fewest_rows.output_body_height;
    set_divider_size(w, p, Divider::Terminal, terminal_band_size(w));
    const Layout l = layout(w, p);
    if (l.dock_shown && l.output_shown)
        set_divider_size(w, p, Divider::Output, w.output_body_height);
    set_divider_size(w, p, Divider::Sidebar, w.sidebar_width);
}

bool bands_fit(const Workbench& w, const Presence& p) {
    if (!(w.window_width > 0) || !(w.window_height > 0))
        return true;
    // Reclamps a copy and looks for differences. Exact comparison of the heights works because a
    // clamp returns a value within its limits unchanged. The sidebar's width has no say in the
    // answer.
    Workbench fitted = w;
    reclamp_regions(fitted, p);
    const Layout l = layout(w, p);
    const bool terminal_fits = !l.terminal_shown || fitted.tool_rows == w.tool_rows;
    const bool body_fits = !(l.dock_shown && l.output_shown) || fitted.output_body_height == w.output_body_height;
    return terminal_fits && body_fits;
}

bool text_size_changed(float studio_size, float editor_size) {
    // The threshold is 2^-23, the gap between neighbouring floats just above 1. Sizes from 1 up
    // lie at least that far apart, so for them any difference counts.
    return std::fabs(studio_size - editor_size) >= std::ldexp(1.0f, -23);
}

void adopt_text_size(Workbench& w, const Presence& p, float text_size, float cell_width, float row_height) {
    w.text_size = text_size;
    w.cell_width = cell_width;
    w.row_height = row_height;
    // Must follow the three assignments: the limits depend on the new scale and row height. Twenty
    // rows grow from 380 to 500 when the row height goes from 19 to 25, and may no longer fit.
    reclamp_regions(w, p);
}

} // namespace studio::geometry
