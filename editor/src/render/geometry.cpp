/*
 * Works out which lines and wrapped segments a pane shows, and turns a pointer position back into
 * a row, a text offset or a byte offset. The text hit tests call visible_rows again with the same
 * editor and pane, so a row index taken from y means the same row that was laid out. Column counts
 * start from the region width, scaled by the splits, less padding and gutter; text_offset_at_point
 * takes off the same gutter cells, so both must change together. Editor and pane are only read,
 * and nothing is cached between calls.
 */
#include <editor/render/geometry.hpp>

#include <ui/hex/rows.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <cmath>

namespace editor::render {

namespace {

using app::EditorApp;
using app::EditorPane;

// Scale of the pane's width among the left-right splits above it: each halves it.
std::optional<float> width_share(const ui::panel::PaneNode<EditorPane>& node, app::PaneId pane) {
    // An empty result means the pane is not in this subtree, which lets the caller go on to the
    // other half.
    if (const auto* leaf = node.leaf())
        return leaf->id == pane ? std::optional<float>(1.0f) : std::nullopt;
    const auto* split = node.split();
    if (!split)
        return std::nullopt;
    // A pane inside two nested left-right splits gets 0.5 * 0.5 = 0.25 of the width; a split on
    // the other axis leaves the width alone.
    const float factor = split->axis == ui::panel::SplitAxis::LeftRight ? 0.5f : 1.0f;
    if (auto share = width_share(*split->first, pane))
        return *share * factor;
    if (auto share = width_share(*split->second, pane))
        return *share * factor;
    return std::nullopt;
}

std::size_t wrap_width(const EditorApp& editor, const EditorPane& pane) {
    // Wrapping divides by this width, so it must never be zero.
    return std::max<std::size_t>(visible_columns_for_pane(editor, pane), 1);
}

// Whether line `line` is hidden; moves past the range holding it.
std::optional<std::size_t> skip_hidden(const HiddenRanges& hidden, std::size_t line) {
    auto after = std::upper_bound(hidden.begin(), hidden.end(), line,
                                  [](std::size_t l, const auto& range) { return l < range.first; });
    if (after == hidden.begin())
        return std::nullopt;
    const auto& range = *std::prev(after);
    // The end of a range is inclusive, hence the plus one.
    if (range.second >= line)
        return range.second + 1;
    return std::nullopt;
}

} // namespace

// Size 15 is the neutral point. Smaller fonts shrink the interface in full (12 gives 0.8), larger
// ones grow it at half the rate (30 gives 1.5, not 2).
float interface_scale(float font_size) {
    float s = font_size / 15.0f;
    return s > 1.0f ? 1.0f + (s - 1.0f) * 0.5f : s;
}

// Each step depends on the column reached so far, so the sum has to start at the beginning of the
// line. An index past the end gives the full width.
std::size_t display_column_for(std::u32string_view chars, std::size_t index) {
    std::size_t column = 0;
    const std::size_t end = std::min(index, chars.size());
    for (std::size_t i = 0; i < end; ++i)
        column = column_after(chars[i], column);
    return column;
}

// Picks the first character that ends beyond the column, so any column inside a wide character
// maps to that character: one covering columns 4 to 7 is the answer for column 5. A column past
// the text gives the length.
std::size_t document_column_for_display(std::u32string_view chars, std::size_t column) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        at = column_after(chars[i], at);
        if (column < at)
            return i;
    }
    return chars.size();
}

std::u32string line_chars(const text::TextBuffer& buffer, std::size_t line, std::size_t limit) {
    if (line >= buffer.len_lines())
        return {};
    const auto extent = buffer.line_extent(text::LineNo(line));
    const std::size_t length = extent.end - extent.start;
    // Comparing with the length before adding keeps a huge limit from overflowing the sum.
    const auto end = limit < length ? extent.start + limit : extent.end;
    return core::utf8::decode(buffer.text().slice(extent.start, end));
}

std::size_t decimal_digits(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// A document of 250 lines takes 3 + 6 = 9 cells, or 10 in a compared pane, where the extra cell
// holds the marker. diff_marker_at_point and fold_glyph_column count from the same digits, so keep
// them in step.
std::size_t gutter_cells(std::size_t line_count, bool diff_side) {
    return decimal_digits(std::max<std::size_t>(line_count, 1)) + (diff_side ? 7 : 6);
}

// Callers must test for null: it covers a document id that is not in the map as well as a document
// without text.
const text::TextDocument* pane_text(const EditorApp& editor, const EditorPane& pane) {
    auto found = editor.documents.find(pane.document);
    if (found == editor.documents.end())
        return nullptr;
    return found->second.text();
}

std::size_t gutter_cells(const EditorApp& editor, const EditorPane& pane) {
    const auto* doc = pane_text(editor, pane);
    return gutter_cells(doc ? doc->buffer().len_lines() : 1, pane.compare_role.has_value());
}

std::optional<float> pane_width(const EditorApp& editor, app::PaneId pane) {
    if (!editor.region_size)
        return std::nullopt;
    // Looks through all tabs, so a pane in a background tab has a width too. A 1200 wide region
    // with one left-right split gives 600.
    for (const auto& entry : editor.tabs.entries())
        if (auto share = width_share(entry.item.panes, pane))
            return editor.region_size->first * *share;
    return std::nullopt;
}

std::size_t visible_columns_for_pane(const EditorApp& editor, const EditorPane& pane) {
    const auto width = pane_width(editor, pane.id);
    const float cell = editor.cell_size.first;
    // Written as a negated comparison so that a NaN cell size also takes the fallback.
    if (!width || !(cell > 0.0f))
        return 80;
    // With 600 left after padding, 8 wide cells and a 9 cell gutter this is 75 - 9 = 66 columns.
    const float columns =
        std::floor((*width - 2.0f * kPanePadding) / cell) - static_cast<float>(gutter_cells(editor, pane));
    if (!(columns >= 1.0f))
        return 1;
    // The cap comes before the cast, because converting a float too large for the integer type is
    // undefined.
    return static_cast<std::size_t>(std::min(columns, 100000.0f));
}

std::size_t byte_columns_for_pane(const EditorApp& editor, const EditorPane& pane) {
    const auto width = pane_width(editor, pane.id);
    const float cell = editor.cell_size.first;
    if (!width || !(cell > 0.0f))
        return 16;
    std::size_t size = 0;
    if (auto found = editor.documents.find(pane.document); found != editor.documents.end())
        if (const auto* bytes = std::get_if<io::ByteContent>(&found->second.content))
            size = bytes->bytes.size();
    // Sixteen bytes need 69 cells besides the address. With an 8 cell address and 10 wide cells
    // that is 770 plus padding on both sides; a narrower pane falls back to 8 bytes a row.
    const std::size_t wide_row = ui::hex::address_width(size) + 3 * 16 + 5 + 16;
    return static_cast<float>(wide_row) * cell + 2.0f * kPanePadding <= *width ? 16 : 8;
}

float byte_font_size_for_pane(const EditorApp& editor, const EditorPane&) {
    return editor.font_size;
}

HiddenRanges hidden_ranges(const EditorApp& editor, const EditorPane& pane) {
    // Collapsed folds hide their bodies once the fold code has matched them to regions; a pane
    // without matched folds hides nothing.
    HiddenRanges ranges;
    for (const auto& range : pane.hidden_lines)
        ranges.push_back(range);
    // skip_hidden does a binary search by range start and relies on this order.
    std::sort(ranges.begin(), ranges.end());
    (void)editor;
    return ranges;
}

std::vector<DisplayRow> visible_rows(const EditorApp& editor, const EditorPane& pane) {
    std::vector<DisplayRow> rows;
    const auto* doc = pane_text(editor, pane);
    if (!doc)
        return rows;
    const auto& buffer = doc->buffer();
    // A positive smooth offset pushes the rows up, which uncovers part of one more row at the
    // bottom.
    const std::size_t capacity = pane.visible_lines + (pane.smooth_offset > 0.0f ? 1 : 0);
    rows.reserve(capacity);
    const auto hidden = hidden_ranges(editor, pane);
    const std::size_t lines = buffer.len_lines();
    const std::size_t wrap = wrap_width(editor, pane);
    bool first = true;
    for (std::size_t line = pane.scroll_line; line < lines && rows.size() < capacity;) {
        // The loop tests the new line again, since another hidden range may begin right after this
        // one.
        if (auto next = skip_hidden(hidden, line)) {
            line = *next;
            continue;
        }
        if (!editor.wrap) {
            rows.push_back({line, 0});
            ++line;
            continue;
        }
        // Only the first line laid out starts at the scrolled segment; later lines start at their
        // first one.
        std::size_t segment = first ? pane.wrap_row : 0;
        first = false;
        // A line of n characters is at least n columns wide: only a short line needs its width.
        const auto extent = buffer.line_extent(text::LineNo(line));
        const std::size_t length = extent.end - extent.start;
        std::optional<std::size_t> segments;
        // For 250 characters and a wrap of 80, segments 1 to 3 are accepted on length alone;
        // segment 4 needs the real width, which is measured at most once per line.
        auto has_segment = [&](std::size_t k) {
            if (k == 0)
                return true;
            if (length > k * wrap)
                return true;
            if (!segments)
                segments = segment_count(line_display_width(buffer, line), wrap);
            return k < *segments;
        };
        for (; rows.size() < capacity && has_segment(segment); ++segment)
            rows.push_back({line, segment});
        ++line;
    }
    return rows;
}

std::optional<text::CharOffset> text_offset_at_point(const EditorApp& editor, const EditorPane& pane, bool round,
                                                     float x, float y) {
    const auto* doc = pane_text(editor, pane);
    if (!doc)
        return std::nullopt;
    const auto& buffer = doc->buffer();
    const float h = editor.cell_size.second;
    const float w = editor.cell_size.first;
    const float top = y - kPanePadding + pane.smooth_offset;
    if (!(top >= 0.0f) || !(h > 0.0f) || !(w > 0.0f))
        return std::nullopt;
    const auto rows = visible_rows(editor, pane);
    const double index = std::floor(static_cast<double>(top) / h);
    // With no visible rows the point falls on the last line; a point below the last row is moved
    // to that row instead of failing.
    DisplayRow row{buffer.len_lines() == 0 ? 0 : buffer.len_lines() - 1, 0};
    bool found = false;
    if (!rows.empty()) {
        row = index < static_cast<double>(rows.size()) ? rows[static_cast<std::size_t>(index)] : rows.back();
        found = true;
    }
    std::size_t first_column = 0;
    if (editor.wrap) {
        if (found && row.segment > 0) {
            const std::size_t wrap = wrap_width(editor, pane);
            const std::size_t width = line_display_width(buffer, row.line);
            // Index of the last segment, rounding up: width 170 at wrap 80 gives 249 / 80 - 1 = 2.
            // The test for zero keeps the subtraction from wrapping round on an empty line.
            const std::size_t last = width == 0 ? 0 : (width + wrap - 1) / wrap - 1;
            first_column = wrap * std::min(last, row.segment);
        }
    } else {
        first_column = static_cast<std::size_t>(std::max(pane.scroll_x, 0.0f));
    }
    // Over the gutter this is negative, which leaves the cell count at zero and so picks the first
    // column shown.
    const double across = static_cast<double>(x) - kPanePadding - w * static_cast<double>(gutter_cells(editor, pane));
    std::size_t cells = 0;
    if (across > 0.0) {
        const double exact = across / w;
        // At 3.6 cells rounding gives 4, the nearest boundary between characters, while floor
        // gives 3, the cell under the pointer.
        const double picked = round ? std::round(exact) : std::floor(exact);
        cells = picked > 1e12 ? static_cast<std::size_t>(1e12) : static_cast<std::size_t>(picked);
    }
    const std::size_t column = first_column + cells;
    const std::size_t character = line_window(buffer, row.line, column, column + 1).char_at_column(column);
    auto offset = buffer.offset_at(text::LineNo(row.line), character);
    if (!offset)
        return std::nullopt;
    return *offset;
}

// Makes a forward selection include the character under the pointer. With the anchor at 5,
// pointing at character 9 gives 10 and pointing at character 3 gives 3; at the end of the document
// nothing is added.
std::optional<text::CharOffset> selection_offset_at_point(const EditorApp& editor, const EditorPane& pane,
                                                          text::CharOffset anchor, float x, float y) {
    auto offset = text_offset_at_point(editor, pane, false, x, y);
    if (!offset)
        return std::nullopt;
    const auto* doc = pane_text(editor, pane);
    if (anchor <= *offset && offset->value < doc->buffer().len_chars())
        return *offset + 1;
    return offset;
}

std::optional<DisplayRow> diff_marker_at_point(const EditorApp& editor, const EditorPane& pane, float x, float y) {
    const auto* doc = pane_text(editor, pane);
    if (!doc || !pane.compare_role)
        return std::nullopt;
    const float w = editor.cell_size.first;
    const float h = editor.cell_size.second;
    const float top = y - kPanePadding + pane.smooth_offset;
    if (!(top >= 0.0f) || !(h > 0.0f) || !(w > 0.0f))
        return std::nullopt;
    // The marker follows the line number's digits.
    const float digits = static_cast<float>(decimal_digits(std::max<std::size_t>(doc->buffer().len_lines(), 1)));
    // The marker is one cell wide and its right edge is excluded. Any segment of a wrapped line
    // can be hit, and the result carries that segment.
    const float left = kPanePadding + w * digits;
    if (x < left || x >= left + w)
        return std::nullopt;
    const auto rows = visible_rows(editor, pane);
    const auto index = static_cast<std::size_t>(std::floor(top / h));
    if (index >= rows.size())
        return std::nullopt;
    return rows[index];
}

std::optional<std::size_t> byte_offset_at_point(const EditorApp& editor, const EditorPane& pane, float x, float y) {
    auto found = editor.documents.find(pane.document);
    if (found == editor.documents.end())
        return std::nullopt;
    const auto* bytes = std::get_if<io::ByteContent>(&found->second.content);
    if (!bytes)
        return std::nullopt;
    const std::size_t n = bytes->bytes.size();
    const std::size_t k = byte_columns_for_pane(editor, pane);
    const float h = editor.cell_size.second;
    const float top = y - kPanePadding + pane.smooth_offset;
    if (!(top >= 0.0f) || !(h > 0.0f))
        return std::nullopt;
    // Here scroll_line counts rows of bytes: with scroll_line 3, 16 bytes a row and a point 2.4
    // rows down, the row is 5 and its first byte 80. Staying in double lets the range test run
    // before any cast.
    const double row = static_cast<double>(pane.scroll_line) + std::floor(static_cast<double>(top) / h);
    const double first = row * static_cast<double>(k);
    if (!(first < static_cast<double>(n)))
        return std::nullopt;
    const float across = x - kPanePadding;
    const float cell = byte_font_size_for_pane(editor, pane) * editor.cell_size.first / editor.font_size;
    if (!(across >= 0.0f) || !(cell > 0.0f))
        return std::nullopt;
    const auto column = static_cast<std::size_t>(std::floor(across / cell));
    ui::hex::RowGeometry geometry{ui::hex::address_width(n), k};
    // A cell that belongs to no byte gives no result.
    auto within = geometry.byte_at_column(column);
    if (!within)
        return std::nullopt;
    const std::size_t offset = static_cast<std::size_t>(first) + *within;
    // The last row may be short: with 20 bytes, position 7 of the second row would be 23.
    if (offset >= n)
        return std::nullopt;
    return offset;
}

} // namespace editor::render
