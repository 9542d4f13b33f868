#include "generated_stream.hpp"
#include "term/terminal.hpp"
#include "tmux_reference.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

// The model against tmux 3.3a on generated streams: every cell of the history and the screen (text, width,
// colours, bold, underline, reverse) and the cursor agree. tmux's capture (capture-pane -p -e) is read back
// through the model itself, which only has to get plain text and SGR right for that. Deliberate differences
// kept out of the streams: tmux moves lines scrolled out of a scroll region into its history (the model, like
// xterm, only lines leaving from the top row), and it scrolls a cleared screen into its history unless told
// not to (scroll-on-clear off here; the model clears in place).
namespace term {
namespace {

std::string tmux_color(const CellColor& c) {
    switch (c.kind) {
    case CellColor::Kind::Default:
        return "default";
    case CellColor::Kind::Indexed:
        return fmt::format("#{}", c.index);
    case CellColor::Kind::Rgb:
        return fmt::format("rgb({},{},{})", c.r, c.g, c.b);
    }
    return {};
}

// One column: "text/width fg bg attributes"; a blank without underline or reverse is "_", whether it was written
// as a space or never written and whatever its background: tmux's capture tells none of these apart (it leaves
// out the background of erased cells).
std::string cell_text(const Cell& c) {
    if (c.kind == CellKind::Spacer)
        return "+";
    std::string text;
    c.append_text(text);
    const bool blank = text == " " && !c.inverse && !c.underline;
    if (blank)
        return "_";
    return fmt::format("{}/{} fg={} bg={}{}{}{}", text, c.kind == CellKind::Char ? c.width : 1,
                       text == " " ? "-" : tmux_color(c.fg), c.has_bg ? tmux_color(c.bg) : "default",
                       c.bold && text != " " ? " bold" : "", c.underline ? " ul" : "", c.inverse ? " rev" : "");
}

// tmux's capture gives a line-drawing cell as the letter that selected it, without the charset switch.
std::string as_drawing_letter(std::string text) {
    static const std::pair<std::string_view, std::string_view> letters[] = {
        {"\u250c", "l"}, {"\u2500", "q"}, {"\u2510", "k"}};
    for (const auto& [glyph, letter] : letters)
        if (text.starts_with(glyph))
            return std::string(letter) + text.substr(glyph.size());
    return text;
}

std::vector<std::string> row_cells(const Row& row) {
    std::vector<std::string> out;
    for (const Cell& c : row)
        out.push_back(as_drawing_letter(cell_text(c)));
    return out;
}

class ModelAgainstTmux : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ModelAgainstTmux, HistoryScreenAndCursorAgree) {
    constexpr int cols = 120, rows = 40;
    testing::StreamGenerator generator(GetParam(), {cols, rows, true, false});
    std::string stream;
    generator.append(stream, 120 * 1024);

    Terminal ours(cols, rows);
    ours.feed(stream);

    testing::Tmux tmux("compare-" + std::to_string(GetParam()));
    const auto screen = tmux.show(stream, cols, rows);
    ASSERT_TRUE(screen) << "tmux did not show the stream";

    // tmux's lines, read back into a model tall enough never to scroll.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < screen->capture.size();) {
        const auto end = std::min(screen->capture.find('\n', start), screen->capture.size());
        lines.push_back(screen->capture.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), ours.total_rows());
    EXPECT_EQ(screen->history, ours.scrollback.size());
    Terminal theirs(cols, static_cast<std::uint16_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        theirs.feed(lines[i] + (i + 1 < lines.size() ? "\r\n" : ""));

    const auto our_rows = ours.visible_rows(0, ours.total_rows());
    int differing_rows = 0;
    for (std::size_t i = 0; i < our_rows.size() && differing_rows < 5; ++i) {
        const auto a = row_cells(*our_rows[i].cells);
        const auto b = row_cells(theirs.grid[i]);
        for (int col = 0; col < cols; ++col) {
            if (a[col] != b[col]) {
                ADD_FAILURE() << "row " << i << " column " << col << ": ours " << a[col] << ", tmux " << b[col]
                              << "\n  tmux line: " << lines[i];
                ++differing_rows;
                break;
            }
        }
    }
    EXPECT_EQ(ours.cursor().second, std::min(screen->cursor_x, cols - 1));
    EXPECT_EQ(ours.cursor().first, screen->cursor_y);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelAgainstTmux, ::testing::Values(11u, 12u, 13u));

} // namespace
} // namespace term
