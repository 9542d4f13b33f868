/*
 * Turns parsed Markdown into styled spans, tables drawn with box characters and the text in front
 * of list items. For a table, cells are first reduced to plain text, then the widest cell of each
 * column is measured, and only then are the lines built. Measuring and padding must use the same
 * plain text and the same character count, or the borders would not line up.
 */
#include <ui/markdown/render.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace ui::markdown {

// Gives one span per run, in order. Each starts with the regular font and base colour, and its
// kind then overrides only what differs; emphasis is shown by colour and keeps the regular font.
std::vector<gui::Span> inline_spans(const std::vector<Inline>& runs, const gui::Font& regular, const gui::Font& bold,
                                    gui::Color base, const core::theme::Theme& theme, float size) {
    std::vector<gui::Span> spans;
    for (const Inline& run : runs) {
        gui::Span span;
        span.size = size;
        span.font = regular;
        span.color = base;
        if (const auto* t = std::get_if<inl::Text>(&run)) {
            span.text = t->text;
        } else if (const auto* strong = std::get_if<inl::Strong>(&run)) {
            span.text = strong->text;
            span.font = bold;
        } else if (const auto* emphasis = std::get_if<inl::Emphasis>(&run)) {
            span.text = emphasis->text;
            span.color = to_gui(theme.accent_2);
        } else if (const auto* code = std::get_if<inl::Code>(&run)) {
            span.text = code->text;
            span.color = to_gui(theme.accent_2);
            span.highlight = gui::Highlight{to_gui(theme.surface_2), gui::Border{}};
        } else {
            // Link is the only kind left here. A new kind needs its own branch above, since
            // std::get throws when the run holds something else.
            const auto& link = std::get<inl::Link>(run);
            span.text = link.text;
            span.color = to_gui(theme.accent);
            span.underline = true;
        }
        spans.push_back(std::move(span));
    }
    return spans;
}

namespace {

using core::utf8::char_count;

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

// The head ends in a newline and the body does not, so the two joined give the complete table.
TableText render_table(const block::Table& table) {
    auto plain_row = [](const std::vector<std::string>& cells) {
        std::vector<std::string> out;
        for (const auto& cell : cells)
            out.push_back(inline_to_plain(cell));
        return out;
    };
    const std::vector<std::string> header = plain_row(table.header);
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : table.rows)
        rows.push_back(plain_row(row));

    // The longest row sets the column count, so a row longer than the header still has all its
    // cells drawn.
    std::size_t columns = header.size();
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    auto measure = [&](const std::vector<std::string>& row) {
        // Counts characters, not bytes, so a cell with accented letters is not measured too wide.
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], char_count(row[c]));
    };
    measure(header);
    for (const auto& row : rows)
        measure(row);

    auto border = [&](std::string_view left, std::string_view middle, std::string_view right) {
        std::string line(left);
        for (std::size_t c = 0; c < columns; ++c) {
            if (c)
                line += middle;
            // The extra two cover the space on either side of a cell: a width of 3 needs five
            // dashes.
            line += repeat("\u2500", widths[c] + 2);
        }
        return line + std::string(right);
    };
    auto row_line = [&](const std::vector<std::string>& row) {
        std::string line = "\u2502";
        for (std::size_t c = 0; c < columns; ++c) {
            // Short rows are filled up with empty cells.
            const std::string cell = c < row.size() ? row[c] : "";
            // The subtraction cannot go below zero because every row was measured. With a width of
            // 5, "ab" is followed by 5 - 2 + 1 = 4 spaces.
            line += " " + cell + std::string(widths[c] - char_count(cell) + 1, ' ') + "\u2502";
        }
        return line;
    };
    TableText out;
    out.head = border("\u250C", "\u252C", "\u2510") + "\n" + row_line(header) + "\n" +
               border("\u251C", "\u253C", "\u2524") + "\n";
    for (const auto& row : rows)
        out.body += row_line(row) + "\n";
    out.body += border("\u2514", "\u2534", "\u2518");
    return out;
}

// Two spaces per level come first. Number 3 at depth 1 gives two spaces and then " 3. ", and
// bullets are padded to the same four characters, so item texts align up to number 99.
std::string list_marker_text(const ListItem& item, std::uint32_t number) {
    std::string marker(2 * item.depth, ' ');
    if (item.ordered)
        return marker + fmt::format("{:>2}. ", number);
    static constexpr const char* bullets[] = {"\u2022", "\u25E6", "\u25AA"};
    // The bullets repeat after three levels, so depth 3 looks like depth 0.
    return marker + "  " + bullets[item.depth % 3] + " ";
}

} // namespace ui::markdown
