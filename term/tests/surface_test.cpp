/*
 * Checks how a terminal's cells become drawn output, in two stages. The plain tests call the
 * surface functions directly, to see how a row splits into styled runs, how a cell colour becomes
 * a theme colour and what text marks a prompt's status. The fixture tests feed a terminal inside a
 * host state, render that state to an image and look for exact theme colours in areas worked out
 * from the same metrics. Text has to be fed before the render, as the image shows the state at
 * that moment.
 */
#include "terminal_host.hpp"

#include "shell_harness.hpp"

#include <ui/color.hpp>

#include <gtest/gtest.h>

namespace term {
namespace {

using core::theme::Theme;

// Keep the text within the columns: the terminal has one row, so text that wraps would scroll the
// start away and return just the end.
Row row_from(const std::string& bytes, std::uint16_t cols = 20) {
    Terminal t(cols, 1);
    t.feed(bytes);
    return t.grid[0];
}

TEST(RowRuns, BlankRowHasNoRuns) {
    EXPECT_TRUE(surface::row_runs(Row(80), Theme::neon_retro()).empty());
}

TEST(RowRuns, StylesMergeAndWideOrCombiningCellsStandAlone) {
    const Theme theme = Theme::neon_retro();
    // "ab" plain, "cd" red, a wide pair, e with a combining acute, then trailing spaces.
    const auto runs = surface::row_runs(row_from("ab\x1b[31mcd\x1b[m\xe6\xbc\xa2\xe5\xad\x97"
                                                 "e\xcc\x81   "),
                                        theme);
    // The trailing plain spaces give no run, which leaves four.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].text, "cd");
    EXPECT_EQ(runs[1].style.foreground, ui::to_gui(theme.ansi.red.with_alpha(1)));
    EXPECT_EQ(runs[2].text, "\xe6\xbc\xa2\xe5\xad\x97");
    // The run holds two characters over four cells, so the 2 is the width of one character, not of
    // the run.
    EXPECT_EQ(runs[2].columns, 2);
    EXPECT_EQ(runs[3].text, "e\xcc\x81");
    EXPECT_TRUE(runs[3].cluster);
}

TEST(RowRuns, BackgroundsAndAttributesKeepTrailingCells) {
    // Blanks with a background are visible, so the two blue ones are kept as a run, while the
    // untouched cells after them give none.
    const auto runs = surface::row_runs(row_from("x\x1b[44m  \x1b[m"), Theme::neon_retro());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, "  ");
    EXPECT_TRUE(runs[1].style.background);
}

TEST(Resolve, PaletteCubeGreysAndBeyond) {
    const Theme theme = Theme::neon_retro();
    // Indexes above 255 fall back to the theme's foreground. The greys run from 232 to 255 as 8 +
    // 10 * step, so the last is 8 + 10 * 23 = 238. In the colour cube 196 is 16 + 36 * 5, full red
    // with no green or blue. Index 9 is the second bright colour, taken from the theme.
    EXPECT_EQ(surface::resolve(CellColor::indexed(300), theme), ui::to_gui(theme.fg));
    EXPECT_EQ(surface::resolve(CellColor::indexed(232), theme).to_qcolor(), QColor(8, 8, 8));
    EXPECT_EQ(surface::resolve(CellColor::indexed(255), theme).to_qcolor(), QColor(238, 238, 238));
    EXPECT_EQ(surface::resolve(CellColor::indexed(196), theme).to_qcolor(), QColor(255, 0, 0));
    EXPECT_EQ(surface::resolve(CellColor::indexed(9), theme), ui::to_gui(theme.ansi_bright.red.with_alpha(1)));
    EXPECT_EQ(surface::resolve(CellColor::rgb(1, 2, 3), theme).to_qcolor(), QColor(1, 2, 3));
}

TEST(BoundaryMarker, StatusTexts) {
    EXPECT_EQ(surface::boundary_marker(0), "√");
    EXPECT_EQ(surface::boundary_marker(130), "× 130");
    // A prompt without a status gets no marker, unlike status 0, which has its own.
    EXPECT_EQ(surface::boundary_marker(std::nullopt), std::nullopt);
}

// Renders the window-less host over a screen filled directly (its idle shell is never drained).
class SurfaceRender : public ::testing::Test {
  protected:
    // The metrics are computed from the finished state, so they match the cell size the renders
    // use.
    SurfaceRender()
        : state(host::make_state(20, 6, testing::shell_options("/bin/sh", testing::make_temp_home("surface")))) {
        metrics = host::metrics_of(state);
    }
    // Builds a new headless host on each call, so a change made to the state between two calls
    // shows in the second image.
    QImage render() {
        gui::Headless<host::State, host::Message> ui(state, host::application(), QSize(240, 160));
        return ui->render();
    }
    Terminal& terminal() { return state.session->terminal; }
    // The pixels of a cell on the n-th drawn row, with `strips` prompt strips above it.
    QRect cell(int row, int col, int strips = 0, int width = 1) const {
        // Rounds the cell's corner up to whole pixels and then leaves a pixel free at the edges,
        // so that a neighbour's colour does not leak in. With cells 8.4 wide, column 2 starts at
        // 16.8, which becomes 17; the area starts at 18 and is 8 - 2 = 6 wide.
        const int top = static_cast<int>(std::ceil(row * metrics.row_height + strips * TerminalSession::STRIP_HEIGHT));
        const int left = static_cast<int>(std::ceil(col * metrics.cell_width));
        return QRect(left + 1, top + 1, static_cast<int>(metrics.cell_width * width) - 2,
                     static_cast<int>(metrics.row_height) - 2);
    }
    // Compares exact colours, so a blended glyph edge does not count and at least one pixel must
    // have the full colour. The loops include bottom and right because QRect counts both as
    // inside.
    static bool has(const QImage& image, QRect area, gui::Color colour) {
        const QColor wanted = colour.to_qcolor();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) == wanted)
                    return true;
        return false;
    }
    // An empty area passes, so the caller must give one with pixels in it.
    static bool only(const QImage& image, QRect area, gui::Color colour) {
        const QColor wanted = colour.to_qcolor();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != wanted)
                    return false;
        return true;
    }
    host::State state;
    surface::GridMetrics metrics;
};

TEST_F(SurfaceRender, StripsCursorAndWideCharacters) {
    const Theme& theme = state.theme;
    terminal().feed("out\r\n\x1b]133;D;1\x07\x1b]133;A\x07$ \xe6\xbc\xa2\xe5\xad\x97 ok\r\n"
                    "\x1b]133;D;0\x07\x1b]133;A\x07$ ");
    ASSERT_EQ(terminal().boundaries.size(), 2u);
    const QImage image = render();
    // Set the variable to a path to keep the image for a look; the checks do not depend on it.
    if (const char* out = std::getenv("TERM_SURFACE_PNG"))
        image.save(out);
    // "× 1" in the error colour in the strip under the first row, "√" in the ok colour under the second.
    const QRect first_strip(0, static_cast<int>(metrics.row_height), 240,
                            static_cast<int>(TerminalSession::STRIP_HEIGHT));
    EXPECT_TRUE(has(image, first_strip, ui::to_gui(theme.boundary_err)));
    // The second strip lies one text row and one strip height below the first.
    const QRect second_strip =
        first_strip.translated(0, static_cast<int>(metrics.row_height + TerminalSession::STRIP_HEIGHT));
    EXPECT_TRUE(has(image, second_strip, ui::to_gui(theme.boundary_ok)));
    // The wide characters keep to their four cells: the blank cell after them stays background.
    EXPECT_FALSE(only(image, cell(1, 2, 1, 4), ui::to_gui(theme.bg)));
    // Two prompt columns and four wide cells put the blank at column 6. Wide glyphs drawn past
    // their cells would leave colour here.
    EXPECT_TRUE(only(image, cell(1, 6, 1), ui::to_gui(theme.bg)));
    // The cursor is a block in the cursor colour after the last prompt.
    EXPECT_TRUE(has(image, cell(2, 2, 2), ui::to_gui(theme.cursor)));
}

TEST_F(SurfaceRender, SelectionAndUnfocusedDimming) {
    const Theme& theme = state.theme;
    terminal().feed("hello world");
    // Columns 6 to 8 cover "wor", and the cursor stands at column 11, right after the text.
    state.session->selection = Selection{{0, 6}, {0, 8}};
    QImage image = render();
    EXPECT_TRUE(has(image, cell(0, 7), ui::to_gui(theme.selection)));
    EXPECT_FALSE(has(image, cell(0, 2), ui::to_gui(theme.selection)));
    EXPECT_TRUE(has(image, cell(0, 11), ui::to_gui(theme.cursor)));
    // The selection itself stays set; dimming changes its colour, so the exact match no longer
    // finds it.
    state.focused = false;
    image = render();
    EXPECT_FALSE(has(image, cell(0, 11), ui::to_gui(theme.cursor))); // no cursor, and everything dimmed
    EXPECT_FALSE(has(image, cell(0, 7), ui::to_gui(theme.selection)));
}

TEST_F(SurfaceRender, AlternateScreenHasNoStrips) {
    // The failing status is reported on the main screen before the switch, so its error colour
    // must not carry over to the other screen.
    terminal().feed("\x1b]133;D;1\x07\x1b]133;A\x07$ vim\r\n\x1b[?1049hfull screen");
    const QImage image = render();
    EXPECT_FALSE(has(image, QRect(0, 0, 240, 40), ui::to_gui(state.theme.boundary_err)));
}

TEST_F(SurfaceRender, CaretIsReportedToTheInputMethod) {
    terminal().feed("ab\r\ncd");
    gui::Headless<host::State, host::Message> ui(state, host::application(), QSize(240, 160));
    ui->render();
    const auto& request = ui->host().input_method();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->purpose, gui::InputPurpose::Terminal);
    // The caret follows "cd" on the second row: two cells across and one row down, with no prompt
    // strips to add.
    EXPECT_NEAR(request->cursor.x(), 2 * metrics.cell_width, 0.5);
    EXPECT_NEAR(request->cursor.y(), metrics.row_height, 0.5);
}

} // namespace
} // namespace term
