/*
 * Lays out one text pane as rows of styled character cells and wraps them into an element.
 * text_pane_model first gathers what holds for the whole pane, such as selection, marks, folds and
 * diff, then builds each display row from left to right, gutter first. row_text cuts the visible
 * columns out of the line, highlights are layered into its colour runs, and selection and caret
 * are cut in last. Buffer positions are character indices while painting works in display columns,
 * so they pass through RowText::column_of before being drawn. render_text_pane puts the rows in a
 * grid and adds text composition or dimming.
 */
#include <editor/render/text_pane.hpp>

#include <editor/render/diff_tint.hpp>
#include <editor/render/highlight.hpp>
#include <editor/render/line_columns.hpp>
#include <editor/render/pane_tree.hpp>

#include <ui/color.hpp>
#include <ui/wrappers.hpp>

#include <core/utf8.hpp>
#include <text/context/syntax_state.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace editor::render {

namespace {

using app::EditorApp;
using app::EditorPane;
using app::KeymapProfile;
using app::VimMode;

struct Colors {
    gui::Color fg, bg, muted, accent, accent_2, accent_3, cursor, selection, scrim;
    explicit Colors(const core::theme::Theme& t)
        : fg(ui::to_gui(t.fg)), bg(ui::to_gui(t.bg)), muted(ui::to_gui(t.muted)), accent(ui::to_gui(t.accent)),
          accent_2(ui::to_gui(t.accent_2)), accent_3(ui::to_gui(t.accent_3)), cursor(ui::to_gui(t.cursor)),
          selection(ui::to_gui(t.selection)), scrim(ui::to_gui(t.scrim)) {}
};

gui::CellStyle plain_style(gui::Color color) {
    gui::CellStyle style;
    style.foreground = color;
    return style;
}

gui::CellStyle block_style(gui::Color foreground, gui::Color background) {
    gui::CellStyle style;
    style.foreground = foreground;
    style.background = background;
    return style;
}

// Appends to the last run when the style is equal, so adjacent pieces of the same look become one
// run. Empty text is dropped, which lets callers push ranges that turn out empty.
void push_run(gui::GridRow& row, std::string text, gui::CellStyle style) {
    if (text.empty())
        return;
    if (!row.runs.empty() && row.runs.back().style == style) {
        row.runs.back().text += text;
        return;
    }
    row.runs.push_back({std::move(text), style, 1, false});
}

// The visible part of a row's line, tabs expanded: column `first` of the line is index 0.
struct RowText {
    std::size_t first = 0;   // m
    std::size_t limit = 0;   // b
    std::size_t end = 0;     // e
    std::size_t length = 0;  // L as far as it matters: where the decoded characters end
    LineWindow window;       // the characters from the one holding column `first` on
    std::u32string expanded; // columns [first, min(length, limit + 1))

    // Needs first <= end, which std::clamp requires; row_text guarantees it when it sets end.
    std::size_t clamp(std::size_t column) const { return std::clamp(column, first, end); }
    // The display column a character of the line starts at, within the decoded ones.
    std::size_t column_of(std::size_t index) const { return std::min(window.column_of(index), length); }
    // Takes absolute display columns of the line, not offsets into the row. Parts outside the
    // expanded text are cut off, so the result may be shorter than asked for, or empty.
    std::string text(std::size_t from, std::size_t to) const {
        from = std::max(from, first);
        if (to <= from)
            return {};
        std::u32string_view part(expanded);
        if (from - first >= part.size())
            return {};
        return core::utf8::encode(part.substr(from - first, to - from));
    }
};

// Only the row's own columns are read (and one cell after them for the caret), so a row far into a long
// line costs what it shows.
RowText row_text(const EditorApp& editor, const EditorPane& pane, const text::TextBuffer& buffer, DisplayRow row,
                 std::size_t visible) {
    RowText out;
    const auto extent = buffer.line_extent(text::LineNo(row.line));
    const std::size_t chars_in_line = extent.end - extent.start;
    if (editor.wrap) {
        // At least one column, so a pane too narrow for text does not divide the line by zero.
        const std::size_t wrap = std::max<std::size_t>(visible, 1);
        std::size_t segment = row.segment;
        bool last = false;
        // With each character at least one column wide, a line with more characters than fit up to
        // this segment's end must continue, so its full width need not be measured. With wrap 80,
        // a line of 200 characters skips the measuring for segment 0. Tabs can make a shorter line
        // wide, hence the exact count inside.
        if (chars_in_line <= (segment + 1) * wrap) {
            const std::size_t width = line_display_width(buffer, row.line);
            const std::size_t segments = segment_count(width, wrap);
            // A segment beyond the line's end falls back to the last one.
            segment = std::min(segments - 1, segment);
            last = segment == segments - 1;
        }
        out.first = segment * wrap;
        // The last segment runs to the line's end plus the caret's cell after it.
        out.window = line_window(buffer, row.line, out.first, last ? std::string::npos : out.first + wrap + 1);
        out.limit = last ? out.window.end_column() + 1 : out.first + wrap;
    } else {
        out.first = static_cast<std::size_t>(std::max(pane.scroll_x, 0.0f));
        out.limit = out.first + visible;
        out.window = line_window(buffer, row.line, out.first, out.limit + 1);
    }
    out.length = out.window.end_column();
    // When the pane is scrolled past a short line, end would fall before first: length 10 and
    // first 40 give end 40, an empty range instead of a reversed one.
    out.end = std::max(std::min(out.length, out.limit), out.first);
    const std::size_t stop = std::min(out.length, out.limit + 1);
    for (std::size_t i = 0; i < out.window.chars.size(); ++i) {
        // Each character is written once per column it covers, with tabs as spaces, so an index
        // into expanded equals column minus first. A tab over columns 4 to 7 with first at 6 adds
        // two spaces.
        const char32_t c = out.window.chars[i];
        for (std::size_t at = std::max(out.window.columns[i], out.first); at < out.window.columns[i + 1] && at < stop;
             ++at)
            out.expanded.push_back(c == U'\t' ? U' ' : c);
    }
    return out;
}

// Selection of one line in display columns, or none.
struct SelectionShape {
    bool shown = false;
    bool inclusive = false;
    VimMode mode = VimMode::Normal;
    text::TextPosition anchor;
    text::TextPosition caret;
    std::size_t start = 0; // document offsets, ordered
    std::size_t end = 0;
};

// Works in character indices within the line and converts to display columns at the end. The
// result is half open and not yet cut to the row, so callers clamp it. An empty line yields
// nothing in any mode.
std::optional<std::pair<std::size_t, std::size_t>>
line_selection(const SelectionShape& s, const text::TextBuffer& buffer, std::size_t line, const RowText& row) {
    if (!s.shown)
        return std::nullopt;
    const auto extent_of = buffer.line_extent(text::LineNo(line));
    const struct { std::size_t start, end; } extent{extent_of.start.value, extent_of.end.value};
    const std::size_t content = extent.end - extent.start;
    std::size_t from = 0;
    std::size_t to = 0;
    if (s.mode == VimMode::VisualBlock) {
        const auto [lo_line, hi_line] = std::minmax(s.anchor.line.value, s.caret.line.value);
        if (line < lo_line || line > hi_line)
            return std::nullopt;
        // The block's corners can lie in any order, and both edge columns belong to it: anchor
        // column 7 and caret column 3 select characters 3 up to but not including 8, cut to the
        // line's length.
        const auto [lo, hi] = std::minmax(s.anchor.column, s.caret.column);
        from = std::min(lo, content);
        to = std::min(hi + 1, content);
    } else if (s.mode == VimMode::VisualLine) {
        const auto [lo_line, hi_line] = std::minmax(s.anchor.line.value, s.caret.line.value);
        if (line < lo_line || line > hi_line)
            return std::nullopt;
        to = content;
    } else {
        const std::size_t end = s.end + (s.inclusive ? 1 : 0);
        // Skips lines that the range does not reach, and an empty range that sits exactly at the
        // line's end.
        if (end <= extent.start || s.start > extent.end || (s.start == extent.end && end <= s.start))
            return std::nullopt;
        // For a line at offsets 10 to 15 and a selection from 12 to 20, from is 2 and to is
        // min(10, 5) = 5.
        from = s.start > extent.start ? s.start - extent.start : 0;
        to = std::min(end > extent.start ? end - extent.start : 0, content);
    }
    const std::size_t a = row.column_of(from);
    const std::size_t b = row.column_of(to);
    if (a >= b)
        return std::nullopt;
    return std::pair{a, b};
}

// Paints [from, to) without holes: columns between runs get the plain colour. The runs must be in
// ascending order without overlaps, as cursor only follows the last one. For 0 to 10 with a run at
// 3 to 6, the pieces are 0-3, 3-6 and 6-10.
void push_runs(gui::GridRow& row, const RowText& text, std::size_t from, std::size_t to, const ColorRuns& runs,
               gui::Color plain) {
    if (from >= to)
        return;
    std::size_t cursor = from;
    for (const auto& run : runs) {
        const std::size_t a = std::max(run.start, from);
        const std::size_t b = std::min(run.end, to);
        if (a >= b)
            continue;
        if (cursor < a)
            push_run(row, text.text(cursor, a), plain_style(plain));
        gui::CellStyle style = plain_style(run.foreground);
        style.background = run.background;
        style.bold = run.bold;
        style.italic = run.italic;
        push_run(row, text.text(a, b), style);
        cursor = b;
    }
    if (cursor < to)
        push_run(row, text.text(cursor, to), plain_style(plain));
}

std::unordered_map<std::size_t, std::string> marks_by_line(const app::DocumentState& doc,
                                                           const text::TextBuffer& buffer) {
    std::unordered_map<std::size_t, std::string> out;
    for (const auto& [letter, offset] : doc.marks) {
        // A mark beyond the buffer's end is moved to the end, so it still shows on a line.
        auto at = buffer.position_at(text::CharOffset(std::min(offset, buffer.len_chars())));
        if (at)
            out[at->line.value].push_back(letter);
    }
    // Sorted so the gutter does not depend on the order in which the marks are stored;
    // mark_gutter_text may show just the first letter.
    for (auto& [line, letters] : out)
        std::sort(letters.begin(), letters.end());
    return out;
}

// No syntax state, an empty range or a failed lookup all yield no tokens, and the text is then
// drawn in the plain foreground.
std::vector<text::context::Token> tokens_between(const text::TextBuffer& buffer, std::size_t from, std::size_t to) {
    const auto* syntax = text::context::SyntaxState::of(buffer);
    if (!syntax || from >= to)
        return {};
    auto tokens = syntax->tokens_in(from, to);
    return tokens ? std::move(*tokens) : std::vector<text::context::Token>{};
}

} // namespace

// Returns two cells in each case, which keeps the text column aligned: "a" gives "a ", "ab" stays,
// "abc" becomes "a+". Continuation segments of a wrapped line stay blank.
std::string mark_gutter_text(const std::optional<std::string>& letters, std::size_t segment) {
    if (segment > 0 || !letters || letters->empty())
        return "  ";
    if (letters->size() == 1)
        return std::string(1, (*letters)[0]) + " ";
    if (letters->size() == 2)
        return *letters;
    return std::string(1, (*letters)[0]) + "+";
}

// A pane whose document is missing or has no text gets the default model without rows.
TextPaneModel text_pane_model(const EditorApp& editor, const EditorPane& pane, bool focused) {
    TextPaneModel model;
    const auto found = editor.documents.find(pane.document);
    if (found == editor.documents.end() || !found->second.text())
        return model;
    const auto& doc = found->second;
    const auto& buffer = doc.text()->buffer();
    const Colors colors(editor.theme);
    const std::size_t lines = buffer.len_lines();
    const std::size_t digits = decimal_digits(std::max<std::size_t>(lines, 1));
    const bool diff_side = pane.compare_role.has_value();
    // Must equal the number of cells pushed before the text in each row: the digits, one diff
    // marker if comparing, two for marks, one for the fold arrow and three for the separator. With
    // 120 lines that is 9, or 10 in a comparison. The caret column is counted from it.
    model.gutter = gutter_cells(lines, diff_side);
    const std::size_t visible = visible_columns_for_pane(editor, pane);
    const bool vim = editor.keymap_profile == KeymapProfile::Vim;

    // Both ends are clamped to the buffer's length before positions are looked up, so a selection
    // that reaches past the text still resolves.
    const std::size_t caret_offset = std::min(pane.selection.head.value, buffer.len_chars());
    const std::size_t anchor_offset = std::min(pane.selection.anchor.value, buffer.len_chars());
    const auto caret_at = buffer.position_at(text::CharOffset(caret_offset)).value_or(text::TextPosition{});
    SelectionShape selection;
    selection.mode = vim ? pane.vim_mode : VimMode::Normal;
    selection.inclusive = vim;
    selection.caret = caret_at;
    selection.anchor = buffer.position_at(text::CharOffset(anchor_offset)).value_or(text::TextPosition{});
    selection.start = std::min(caret_offset, anchor_offset);
    selection.end = std::max(caret_offset, anchor_offset);
    // With Vim keys the end is inclusive, so even an equal anchor and caret cover one character
    // and the modes listed here show it. With other keys an empty selection stays hidden.
    selection.shown = vim ? (pane.vim_mode == VimMode::Command || pane.vim_mode == VimMode::Visual ||
                             pane.vim_mode == VimMode::VisualLine || pane.vim_mode == VimMode::VisualBlock)
                          : caret_offset != anchor_offset;
    const gui::Color caret_color =
        !vim ? colors.cursor : (pane.vim_mode == VimMode::Insert ? colors.accent_2 : colors.accent);

    const auto marks = marks_by_line(doc, buffer);
    const auto brackets = focused ? bracket_match_spans(editor, pane) : std::vector<CharSpan>{};
    const auto hidden = hidden_ranges(editor, pane);
    std::vector<std::size_t> collapsed = pane.folds;
    // The binary search for fold headers in the row loop needs sorted lines. The copy leaves the
    // pane's own list untouched.
    std::sort(collapsed.begin(), collapsed.end());

    const auto pane_diff = diff_side ? diff_for_pane(editor, pane) : std::nullopt;
    model.display = visible_rows(editor, pane);
    model.rows.reserve(model.display.size());
    // These are searched with binary_search below, so they must come back in ascending order.
    const auto fold_headers = fold_headers_in_view(editor, pane, model.display);
    const float w = editor.cell_size.first;
    const float h = editor.cell_size.second;
    for (std::size_t r = 0; r < model.display.size(); ++r) {
        const DisplayRow display = model.display[r];
        gui::GridRow row;
        const auto extent = buffer.line_extent(text::LineNo(display.line));
        const RowText text = row_text(editor, pane, buffer, display, visible);

        // Gutter
        std::string gutter =
            display.segment == 0 ? fmt::format("{:>{}}", display.line + 1, digits) : std::string(digits, ' ');
        push_run(row, std::move(gutter), plain_style(colors.muted));
        std::optional<DiffRow> tint;
        if (pane_diff)
            tint = diff_row(editor, pane, *pane_diff, display.line, display.segment);
        // In a comparison the marker cell is pushed even without a tint, or rows without a change
        // would be one cell short.
        if (diff_side)
            push_run(row, tint ? tint->marker : " ", plain_style(tint ? tint->marker_color : colors.muted));
        if (tint)
            row.background = tint->background;
        auto mark = marks.find(display.line);
        push_run(row,
                 mark_gutter_text(mark == marks.end() ? std::nullopt : std::optional(mark->second), display.segment),
                 plain_style(colors.accent_3));
        // A collapsed header is tested before an ordinary one, so a folded line shows the closed
        // arrow. Every branch pushes exactly one cell.
        const bool heads_fold = std::binary_search(collapsed.begin(), collapsed.end(), display.line);
        if (display.segment == 0 && heads_fold)
            push_run(row, "▸", plain_style(colors.accent));
        else if (display.segment == 0 && std::binary_search(fold_headers.begin(), fold_headers.end(), display.line))
            push_run(row, "▾", plain_style(colors.muted));
        else
            push_run(row, " ", plain_style(colors.muted));
        push_run(row, " │ ", plain_style(colors.muted));

        // Colour runs of the visible columns
        const std::size_t first_char = text.window.char_at_column(text.first);
        // Includes the character at the end column, then stops at the line's end. Only tokens and
        // search matches in this character range are fetched, so a long line costs what is
        // visible.
        const std::size_t last_char = std::min(text.window.char_at_column(text.end) + 1, extent.end - extent.start);
        ColorRuns runs = token_runs(
            editor.theme, tokens_between(buffer, extent.start.value + first_char, extent.start.value + last_char),
            extent.start.value, extent.end.value, text.window, text.length);
        // The highlights are carved in a fixed order, each into the result of the one before:
        // changed parts of the diff, then search matches, then matching brackets.
        if (tint)
            for (const auto& [a, b] : tint->changed)
                runs = carve_bg_highlight(std::move(runs), text.column_of(a), text.column_of(b), colors.fg,
                                          tint->changed_background);
        for (const auto& [a, b] :
             search_match_spans(editor, pane, extent.start.value, extent.end.value, first_char, last_char))
            runs =
                carve_bg_highlight(std::move(runs), text.column_of(a), text.column_of(b), colors.bg, colors.accent_3);
        for (const auto& [a, b] : line_match_spans(brackets, extent.start.value, extent.end.value))
            runs =
                carve_bg_highlight(std::move(runs), text.column_of(a), text.column_of(b), colors.bg, colors.accent_3);

        const auto span = line_selection(selection, buffer, display.line, text);
        const bool caret_row = focused && display.line == caret_at.line.value;
        // The caret row is pushed in up to five pieces, since runs can only be appended: text,
        // selection before the caret, caret cell, selection after it, remaining text. With a
        // selection of columns 4 to 10 and the caret at 6 they are 0-4, 4-6, 6, 7-10 and 10 to the
        // end.
        if (caret_row) {
            const std::size_t c = text.column_of(caret_at.column);
            // If the selection begins after the caret or there is none, p0 is the caret's column
            // and the piece before the caret is empty.
            const std::size_t p0 = text.clamp(span && c >= span->first ? span->first : c);
            push_runs(row, text, text.first, p0, runs, colors.fg);
            const std::size_t cc = text.clamp(c);
            push_run(row, text.text(p0, cc), block_style(colors.bg, colors.selection));
            std::size_t after = text.clamp(c);
            // The limit is exclusive, so a caret at a wrap boundary appears on one row only: with
            // wrap 80 in a longer line, column 80 belongs to segment 1. Past the line's text, a
            // space gives the caret a cell to fill.
            if (text.first <= c && c < text.limit) {
                std::string under = c < text.length ? text.text(c, c + 1) : std::string(" ");
                if (under.empty())
                    under = " ";
                const std::size_t column = model.gutter + (c - text.first);
                push_run(row, std::move(under), block_style(colors.bg, caret_color));
                model.caret = gui::CellPosition{static_cast<int>(r), static_cast<int>(column)};
                // Pixel position of the caret's cell, used to anchor text composition. The smooth
                // scrolling offset is subtracted so the rectangle follows rows that are partly
                // scrolled out.
                const float top = kPanePadding - pane.smooth_offset + h * static_cast<float>(r);
                model.ime_caret = QRectF(kPanePadding + w * static_cast<float>(column), top, w, h);
                after = text.clamp(c + 1);
            }
            if (span) {
                // Does not go back before the cell after the caret, which is already painted, and
                // does not run past the line's text.
                const std::size_t sel_end = text.clamp(std::min(std::max(span->second, c + 1), text.length));
                push_run(row, text.text(after, sel_end), block_style(colors.bg, colors.selection));
                after = std::max(after, sel_end);
            }
            push_runs(row, text, after, text.end, runs, colors.fg);
        } else if (span) {
            const std::size_t s0 = text.clamp(span->first);
            const std::size_t s1 = text.clamp(span->second);
            push_runs(row, text, text.first, s0, runs, colors.fg);
            push_run(row, text.text(s0, s1), block_style(colors.bg, colors.selection));
            push_runs(row, text, s1, text.end, runs, colors.fg);
        } else {
            push_runs(row, text, text.first, text.end, runs, colors.fg);
        }

        // The label after a collapsed fold's header: on its first segment, or its last with wrap.
        if (heads_fold) {
            auto body = std::find_if(hidden.begin(), hidden.end(),
                                     [&](const auto& range) { return range.first == display.line + 1; });
            // Without wrap each line has a single row. With wrap, only the last segment has a
            // limit beyond the line's length, so the label appears once, after the text.
            const bool label_row = !editor.wrap || text.limit > text.length;
            if (body != hidden.end() && label_row)
                push_run(row, fmt::format("  ⋯ {} lines", body->second - body->first + 1), plain_style(colors.muted));
        }
        model.rows.push_back(std::move(row));
    }
    return model;
}

// Moves the rows out of the model into the grid; ime_caret is a separate field and is still read
// afterwards.
Element render_text_pane(const EditorApp& editor, const EditorPane& pane, bool focused) {
    TextPaneModel model = text_pane_model(editor, pane, focused);
    const Colors colors(editor.theme);
    const auto& [w, h] = editor.cell_size;
    auto grid = gui::grid<app::Message>(std::move(model.rows), gui::CellMetrics{w, h, editor.font_size})
                    .colors(colors.fg, colors.bg)
                    .interaction(gui::CursorShape::Text);
    Element content = pane_area(editor, std::move(grid), text_padding(pane));
    // Both sides of a comparison stay undimmed, focused or not. The composition anchor gets a
    // rectangle only when this pane is focused and no prompt is open, so composed text is not tied
    // to a pane that lacks the keyboard.
    if (focused || pane.compare_role) {
        const bool owns_keys = focused && !editor.prompt.has_value();
        return ui::ime_anchor<app::Message>(
            std::move(content), [](std::string text) { return app::Message(app::msg::Composed{std::move(text)}); },
            owns_keys ? model.ime_caret : std::nullopt, gui::InputPurpose::Normal, editor.font_size);
    }
    return dimmed(editor, std::move(content));
}

} // namespace editor::render
