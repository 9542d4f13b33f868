// Visible columns, bytes per row and keeping the caret in view.

#include <editor/app/editor_app.hpp>
#include <editor/modes/display_width.hpp>
#include <editor/render/geometry.hpp>

#include <algorithm>
#include <cmath>

namespace editor::app {

// The render's geometry is the one source of a pane's columns: what is drawn is what the keys move over.
std::size_t EditorApp::visible_columns_for_pane(const EditorPane& pane) const {
    return render::visible_columns_for_pane(*this, pane);
}

std::size_t EditorApp::byte_columns_for_pane(const EditorPane& pane) const {
    return render::byte_columns_for_pane(*this, pane);
}

// Scrolls the active pane just far enough to show the caret. Byte views count rows of bytes,
// unwrapped text counts lines that are not folded away, and wrapped text counts display rows. In
// each case the pixel offset is cleared only if the top position changed, so moving the caret
// within the view does not make the text jump.
void EditorApp::auto_scroll() {
    if (tabs.empty() || active_is_host_tab())
        return;
    EditorPane& pane = active_pane_mut();
    const DocumentState& document = active_document();
    std::size_t visible = std::max<std::size_t>(pane.visible_lines, 1);
    if (document.is_bytes()) {
        std::size_t row = pane.byte_caret / byte_columns_for_pane(pane);
        std::size_t first = pane.scroll_line;
        // Above the view the caret's row becomes the top; below it, the caret's row becomes the
        // bottom. Row 12 in a view of 10 gives 12 + 1 - 10 = 3, showing rows 3 to 12.
        if (row < first)
            pane.scroll_line = row;
        else if (row >= first + visible)
            pane.scroll_line = row + 1 > visible ? row + 1 - visible : 0;
        if (pane.scroll_line != first)
            pane.smooth_offset = 0;
        return;
    }
    const text::TextDocument* doc = document.text();
    if (doc == nullptr)
        return;
    const text::TextBuffer& buffer = doc->buffer();
    text::CharOffset caret =
        pane.caret().value > buffer.len_chars() ? text::CharOffset(buffer.len_chars()) : pane.caret();
    auto position = buffer.position_at(caret);
    if (!position)
        return;
    std::size_t line = position->line.value;
    text::LineExtent extent = buffer.line_extent(position->line);
    std::size_t column = modes::display_width(buffer, extent.start, caret);
    std::size_t columns = visible_columns_for_pane(pane);
    const modes::Folds& folds = pane.fold_state;
    std::size_t count = buffer.len_lines();
    if (!wrap) {
        std::size_t first = pane.scroll_line;
        // One line of context is kept above and below the caret, but only with more than two rows,
        // as two would leave no room between the margins.
        std::size_t margin = visible > 2 ? 1 : 0;
        std::size_t hidden = 0;
        if (line >= first)
            for (const auto& range : folds.hidden()) {
                std::size_t from = std::max(range.first, first), to = std::min(range.last, line);
                if (from <= to)
                    hidden += to - from + 1;
            }
        // With 20 rows and a margin of 1, a caret on row 19 is too low; the new top is 18 visible
        // lines above it, which leaves one row below.
        if (line < first || line - first - hidden < margin)
            pane.scroll_line = folds.step_visible(line, -static_cast<long>(margin), count).first;
        else if (line - first - hidden + margin >= visible)
            pane.scroll_line =
                folds.step_visible(line, -static_cast<long>(visible > margin + 1 ? visible - margin - 1 : 0), count)
                    .first;
        if (pane.scroll_line != first)
            pane.smooth_offset = 0;
        // Sideways there is no margin: column 100 in a view of 80 gives 100 + 1 - 80 = 21 as the
        // first column.
        if (column < static_cast<std::size_t>(pane.scroll_x))
            pane.scroll_x = static_cast<float>(column);
        else if (column >= static_cast<std::size_t>(pane.scroll_x) + columns)
            pane.scroll_x = static_cast<float>(column + 1 > columns ? column + 1 - columns : 0);
        return;
    }
    pane.scroll_x = 0;
    std::size_t width = std::max<std::size_t>(columns, 1);
    // Rows a line takes when wrapped, rounded up: 161 columns at width 80 need 3. An empty line
    // still takes one.
    auto rows_of = [&](std::size_t l) {
        text::LineExtent e = buffer.line_extent(text::LineNo(l));
        std::size_t w = modes::display_width(buffer, e.start, e.end);
        return std::max<std::size_t>(1, (w + width - 1) / width);
    };
    // A caret at the end of an exactly full line would land on a row that does not exist: at width
    // 80, column 80 gives row 1 of a one-row line, so it is held on row 0.
    std::size_t caret_row = std::min(rows_of(line) - 1, column / width);
    std::size_t first_line = pane.scroll_line, first_row = pane.wrap_row;
    // Pairs compare by line first and then by row, which is the order of the rows on screen.
    if (std::pair(line, caret_row) < std::pair(first_line, first_row)) {
        pane.scroll_line = line;
        pane.wrap_row = caret_row;
    } else {
        // Count rows from the top to the caret, stopping once a screenful is passed.
        std::size_t rows = 0;
        std::size_t l = first_line, r = first_row;
        while (std::pair(l, r) < std::pair(line, caret_row) && rows < visible) {
            ++rows;
            if (r + 1 < rows_of(l)) {
                ++r;
            } else {
                std::size_t next = l + 1;
                // Loops because another folded range may begin right after the one just skipped.
                while (auto range = folds.hidden_at(next))
                    next = range->last + 1;
                l = next;
                r = 0;
            }
        }
        // The caret is below the view. Walking back visible - 1 rows from it finds the top that
        // puts it on the last row.
        if (rows >= visible) {
            std::size_t back = visible - 1;
            l = line;
            r = caret_row;
            while (back > 0) {
                if (r > 0) {
                    --r;
                } else if (l > 0) {
                    --l;
                    if (auto range = folds.hidden_at(l))
                        l = range->first == 0 ? 0 : range->first - 1;
                    r = rows_of(l) - 1;
                } else {
                    break;
                }
                --back;
            }
            pane.scroll_line = l;
            pane.wrap_row = r;
        }
    }
    if (pane.scroll_line != first_line || pane.wrap_row != first_row)
        pane.smooth_offset = 0;
}

} // namespace editor::app
