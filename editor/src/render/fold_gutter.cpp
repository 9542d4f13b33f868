// Which rows of a text pane carry a fold glyph, and which glyph lies under the pointer.

#include <editor/render/geometry.hpp>

#include <text/fold.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace editor::render {

namespace {

// Lines read above a run of rows so that a header sees the blocks it closes.
constexpr std::size_t kFoldContext = 256;
// Blank lines searched below the last row for the line that decides whether it heads a block.
constexpr std::size_t kFoldLookahead = 4096;

bool blank_line(const text::TextBuffer& buffer, std::size_t line) {
    const std::string content = buffer.line_content(text::LineNo(line)).to_string();
    return !text::fold::indent_width(content, 1).has_value();
}

void headers_of_run(const text::TextBuffer& buffer, std::size_t tab_width, std::size_t first, std::size_t last,
                    std::vector<std::size_t>& out) {
    const std::size_t count = buffer.len_lines();
    const std::size_t from = first > kFoldContext ? first - kFoldContext : 0;
    std::size_t to = last;
    while (to + 1 < count && to - last < kFoldLookahead) {
        ++to;
        if (!blank_line(buffer, to))
            break;
    }
    std::vector<std::string> texts;
    texts.reserve(to - from + 1);
    for (std::size_t line = from; line <= to; ++line)
        texts.push_back(buffer.line_content(text::LineNo(line)).to_string());
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    for (const auto& region : text::fold::regions(views, tab_width)) {
        const std::size_t header = region.header + from;
        if (header >= first && header <= last)
            out.push_back(header);
    }
}

} // namespace

std::size_t fold_glyph_column(std::size_t line_count, bool diff_side) {
    return decimal_digits(std::max<std::size_t>(line_count, 1)) + (diff_side ? 1 : 0) + 2;
}

std::vector<std::size_t> fold_headers_in_view(const app::EditorApp& editor, const app::EditorPane& pane,
                                              const std::vector<DisplayRow>& rows) {
    std::vector<std::size_t> headers;
    const auto* doc = pane_text(editor, pane);
    if (!doc || rows.empty())
        return headers;
    const auto& buffer = doc->buffer();
    // Rows of consecutive lines form a run; a collapsed fold between two rows starts a new one.
    std::optional<std::pair<std::size_t, std::size_t>> run;
    for (const DisplayRow& row : rows) {
        if (row.segment != 0 || row.line >= buffer.len_lines())
            continue;
        if (run && row.line == run->second + 1) {
            run->second = row.line;
            continue;
        }
        if (run)
            headers_of_run(buffer, editor.indent_width, run->first, run->second, headers);
        run = std::pair(row.line, row.line);
    }
    if (run)
        headers_of_run(buffer, editor.indent_width, run->first, run->second, headers);
    // A collapsed fold keeps its glyph even while its region is only known to the fold code.
    for (std::size_t line : pane.folds)
        headers.push_back(line);
    std::sort(headers.begin(), headers.end());
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
    return headers;
}

std::optional<std::size_t> fold_glyph_at_point(const app::EditorApp& editor, const app::EditorPane& pane, float x,
                                               float y) {
    const auto* doc = pane_text(editor, pane);
    if (!doc)
        return std::nullopt;
    const float w = editor.cell_size.first;
    const float h = editor.cell_size.second;
    const float top = y - kPanePadding + pane.smooth_offset;
    if (!(top >= 0.0f) || !(h > 0.0f) || !(w > 0.0f) || !std::isfinite(x))
        return std::nullopt;
    const auto column = static_cast<float>(fold_glyph_column(doc->buffer().len_lines(), pane.compare_role.has_value()));
    const float left = kPanePadding + w * column;
    if (x < left || x >= left + w)
        return std::nullopt;
    const auto rows = visible_rows(editor, pane);
    const double index = std::floor(static_cast<double>(top) / h);
    if (!(index < static_cast<double>(rows.size())) || rows[static_cast<std::size_t>(index)].segment != 0)
        return std::nullopt;
    const DisplayRow row = rows[static_cast<std::size_t>(index)];
    const auto headers = fold_headers_in_view(editor, pane, {row});
    if (!std::binary_search(headers.begin(), headers.end(), row.line))
        return std::nullopt;
    return row.line;
}

} // namespace editor::render
