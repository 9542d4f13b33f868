#pragma once

// The screen geometry of text and byte panes: display columns of characters, the display rows a
// pane shows under soft wrap and folding, and the way back from a pointer position to a character
// or byte offset. The drawing and the hit tests use these same numbers, so a press lands on the
// character drawn under the pointer.
//
// Every character takes one cell, a tab runs to the next multiple of four columns. Nothing here
// reads more of a line than the columns it is asked about (tab stops come from the column marks of
// line_columns.hpp), so a two-megabyte line costs what is on screen, not its length.

#include <editor/app/editor_app.hpp>
#include <editor/render/line_columns.hpp>

#include <text/text_buffer.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace editor::render {

// The text area's padding on the left, right and bottom (and the top, less the pixel offset).
inline constexpr float kPanePadding = 8.0f;

// The interface scale of a font size: size / 15, and above 1 only half the excess counts.
float interface_scale(float font_size);

// Display column of the character at `index` (the line's full width at or past its end).
std::size_t display_column_for(std::u32string_view chars, std::size_t index);
// The character whose cells hold `column` (the line's length at or past its width).
std::size_t document_column_for_display(std::u32string_view chars, std::size_t column);

// The first `limit` characters of a line (the whole content when it is shorter).
std::u32string line_chars(const text::TextBuffer& buffer, std::size_t line, std::size_t limit = std::u32string::npos);

struct DisplayRow {
    std::size_t line = 0;
    std::size_t segment = 0;
    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

// Decimal digits of n (1 for 0).
std::size_t decimal_digits(std::size_t n);
// Gutter width in cells: d + 6, or d + 7 beside a comparison (d = digits of max(lines, 1)).
std::size_t gutter_cells(std::size_t line_count, bool diff_side);
std::size_t gutter_cells(const app::EditorApp& editor, const app::EditorPane& pane);

// The width of a pane in pixels, from the editor area's width and the splits above it; none while
// the area was not measured.
std::optional<float> pane_width(const app::EditorApp& editor, app::PaneId pane);
// Text columns that fit beside the gutter and the side padding; at least 1, and 80 unmeasured.
std::size_t visible_columns_for_pane(const app::EditorApp& editor, const app::EditorPane& pane);
// Bytes per row of a byte view (16, or 8 when a 16-byte row does not fit) and its font size.
std::size_t byte_columns_for_pane(const app::EditorApp& editor, const app::EditorPane& pane);
float byte_font_size_for_pane(const app::EditorApp& editor, const app::EditorPane& pane);

// The pane's hidden line ranges (first, last), inclusive and sorted.
using HiddenRanges = std::vector<std::pair<std::size_t, std::size_t>>;
HiddenRanges hidden_ranges(const app::EditorApp& editor, const app::EditorPane& pane);

// Segments of a line of display width `width` at wrap width `wrap` (at least 1).
inline std::size_t segment_count(std::size_t width, std::size_t wrap) {
    return width == 0 ? 1 : (width + wrap - 1) / wrap;
}

// The rows a text pane shows, top to bottom: `rows` of them, one more while the top row is scrolled
// by a pixel offset. Empty for a pane whose document is gone.
std::vector<DisplayRow> visible_rows(const app::EditorApp& editor, const app::EditorPane& pane);

// The character offset under a point relative to the pane's top-left corner. In round mode the
// nearest character boundary (the caret place of a press).
std::optional<text::CharOffset> text_offset_at_point(const app::EditorApp& editor, const app::EditorPane& pane,
                                                     bool round, float x, float y);
// The offset that extends a selection from `anchor` to the point: the character under the pointer
// is inside the selection on either side of the anchor.
std::optional<text::CharOffset> selection_offset_at_point(const app::EditorApp& editor, const app::EditorPane& pane,
                                                          text::CharOffset anchor, float x, float y);
// The display row whose comparison marker cell lies under a point of a diff pane; none elsewhere or in a
// pane beside no comparison.
std::optional<DisplayRow> diff_marker_at_point(const app::EditorApp& editor, const app::EditorPane& pane, float x,
                                               float y);
// The gutter column of the fold glyph: after the line number, the comparison marker and the marks.
std::size_t fold_glyph_column(std::size_t line_count, bool diff_side);
// The lines among `rows` (first segments only) that head a fold region, collapsed or open, sorted.
// Only the neighbourhood of the rows is read, so a frame costs what is on screen in any file.
std::vector<std::size_t> fold_headers_in_view(const app::EditorApp& editor, const app::EditorPane& pane,
                                              const std::vector<DisplayRow>& rows);
// The header line whose fold glyph lies under a point of a text pane; none elsewhere.
std::optional<std::size_t> fold_glyph_at_point(const app::EditorApp& editor, const app::EditorPane& pane, float x,
                                               float y);
// The byte under a point of a byte pane; none between and outside the byte cells.
std::optional<std::size_t> byte_offset_at_point(const app::EditorApp& editor, const app::EditorPane& pane, float x,
                                                float y);

// The text document a pane shows, or null (missing, loading, bytes).
const text::TextDocument* pane_text(const app::EditorApp& editor, const app::EditorPane& pane);

} // namespace editor::render
