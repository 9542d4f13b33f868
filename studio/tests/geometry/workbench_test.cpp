/*
 * Checks the arithmetic that turns window size, text metrics and visible bands into rectangles,
 * hit regions and row counts. Tests start from one fixed set of metrics, change a few fields, and
 * compare the computed layout with sums written out in pixels. Dragging a divider, changing the
 * text size and restoring saved sizes modify the Workbench itself, and the layout is then computed
 * anew from it. The same limits hold throughout: the editor keeps a least height, the terminal at
 * least two rows, and the window is never overfilled.
 */
#include <studio/app/workbench/workbench.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace studio::geometry {
namespace {

// Fields not set here keep their defaults, and the tests lean on some of them: a sidebar 240 wide,
// an output body 180 high and a visible terminal manager strip.
Workbench sized(float width, float height) {
    Workbench w;
    w.window_width = width;
    w.window_height = height;
    w.text_size = 15;
    w.cell_width = 9;
    w.row_height = 18;
    w.tool_rows = 10;
    return w;
}

const Presence no_project{};
const Presence with_project{true, false, false};

// Up to 15 the scale is size / 15, so 12 gives 0.8. Above it, only half of the growth counts: 16
// gives 1 + 1/30, about 1.0333, and 30 gives 1.5 instead of 2.
TEST(WorkbenchGeometry, ChromeScaleGrowsHalfAsFastAboveFifteen) {
    EXPECT_FLOAT_EQ(chrome_scale(15), 1.0f);
    EXPECT_FLOAT_EQ(chrome_scale(30), 1.5f);
    EXPECT_FLOAT_EQ(chrome_scale(12), 0.8f);
    EXPECT_NEAR(chrome_scale(16), 1.0333f, 1e-4);
}

TEST(WorkbenchGeometry, WithoutProjectTheTerminalSitsOnTheBottomEdge) {
    Workbench w = sized(1024, 768);
    w.terminal_visible = true;
    const Layout l = layout(w, no_project);
    EXPECT_FALSE(l.dock_shown);
    EXPECT_FALSE(l.sidebar_shown);
    // Ten rows of 18 plus 22 make a band 202 high, starting at y = 566. The grid begins 14 below
    // that edge and leaves 8 under it. Its width loses 8 on each side and 184 to the manager
    // strip, leaving 824.
    EXPECT_EQ(terminal_grid_rect(w, no_project), (Rect{8, 768 - (10 * 18 + 22) + 14, 1024 - 16 - 184, 180}));
    // The editor is everything below the menu bar and above the terminal band.
    EXPECT_EQ(editor_region_size(w, no_project), (Size{1024, 768 - 202 - 26}));

    const Presence notice{false, true, false};
    // The notice costs 24, taking the editor from 540 to 516; opening the output body takes 180 +
    // 6 more and leaves 330.
    EXPECT_EQ(editor_region_size(w, notice), (Size{1024, 768 - 202 - 26 - 24}));
    w.output_visible = true;
    EXPECT_EQ(editor_region_size(w, notice), (Size{1024, 768 - 202 - 26 - 24 - 180 - 6}));
}

TEST(WorkbenchGeometry, RegionEdgesAndTheEditorTest) {
    Workbench w = sized(1024, 768);
    w.terminal_visible = true;
    const Layout l = layout(w, with_project);
    const float bottom = 768 - 24;  // above the dock row
    const float top = bottom - 202; // the terminal band's upper edge
    // The terminal owns its lower edge, y = 744, but not its upper edge, y = 542, whereas the
    // sidebar runs on past that height. At x = 240 the point is already outside the sidebar.
    EXPECT_EQ(region_at(w, with_project, 500, bottom), Region::Terminal);
    EXPECT_EQ(region_at(w, with_project, 500, top), Region::Other);
    EXPECT_EQ(region_at(w, with_project, 100, top), Region::Sidebar);
    EXPECT_EQ(region_at(w, with_project, 240, 300), Region::Other);
    EXPECT_EQ(region_at(w, no_project, 100, 300), Region::Other);
    // The editor begins at x = 240 + 6, after the sidebar and its divider, and at y = 26, under
    // the menu bar; both starting edges belong to it.
    EXPECT_TRUE(l.over_editor(246, 26));
    EXPECT_FALSE(l.over_editor(245, 100));
    EXPECT_FALSE(l.over_editor(500, 25));
    EXPECT_FALSE(l.over_editor(500, top + 1));

    const Rect grid = terminal_grid_rect(w, with_project);
    // The viewport is half open: its left and top edges are inside, its right and bottom edges
    // outside.
    EXPECT_TRUE(over_terminal_viewport(w, with_project, grid.x, grid.y));
    EXPECT_FALSE(over_terminal_viewport(w, with_project, grid.x + grid.width, grid.y));
    EXPECT_FALSE(over_terminal_viewport(w, with_project, grid.x, grid.y + grid.height));
}

TEST(WorkbenchGeometry, DividerDragsAreClamped) {
    Workbench w = sized(1024, 768);
    w.terminal_visible = true;
    // The sidebar is held between 220 and the smaller of 600 and half the window. So 700 becomes
    // 512 at width 1024, and 900 becomes 600 at width 2000. At width 300 half would be 150, below
    // the minimum, and the minimum wins.
    EXPECT_TRUE(set_divider_size(w, with_project, Divider::Sidebar, 100));
    EXPECT_EQ(w.sidebar_width, 220);
    set_divider_size(w, with_project, Divider::Sidebar, 700);
    EXPECT_EQ(w.sidebar_width, 512);
    Workbench wide = sized(2000, 768);
    set_divider_size(wide, with_project, Divider::Sidebar, 900);
    EXPECT_EQ(wide.sidebar_width, 600);
    Workbench narrow = sized(300, 768);
    set_divider_size(narrow, with_project, Divider::Sidebar, 300);
    EXPECT_EQ(narrow.sidebar_width, 220);

    EXPECT_TRUE(set_divider_size(w, with_project, Divider::Output, 10));
    EXPECT_EQ(w.output_body_height, 40);

    // A drag also drops the row count remembered for undoing a maximize, since the user has now
    // chosen a size. Here (20 − 16) / 18 rounds to no rows, and the lower limit lifts it to 2.
    w.tool_rows_before_maximize = 10;
    EXPECT_TRUE(set_divider_size(w, with_project, Divider::Terminal, 20));
    EXPECT_EQ(w.tool_rows, 2u);
    EXPECT_FALSE(w.tool_rows_before_maximize);
    const std::uint64_t most = layout(w, with_project).max_tool_rows();
    set_divider_size(w, with_project, Divider::Terminal, 5000);
    // The limit is rounded down, unlike the drag itself: 520 / 18 = 28.9 gives 28 rows, because a
    // 29th would cut into the editor's least height.
    EXPECT_EQ(w.tool_rows, most);
    // min editor = 5 × 18 + ceil(28.8 + 8 + 33 + 16) = 176; room = 768 − 26 − 24 − 6 − 176 = 536.
    EXPECT_EQ(most, static_cast<std::uint64_t>(std::floor((536.0f - 16) / 18)));
    // Halves round away from zero: 16 + 4.5 rows asks for 5.
    set_divider_size(w, with_project, Divider::Terminal, 16 + 4.5f * 18);
    EXPECT_EQ(w.tool_rows, 5u);
}

// Without a window size there is nothing to clamp against, so a drag is refused and leaves the
// default width alone, and the column count falls back to 80.
TEST(WorkbenchGeometry, NothingChangesBeforeTheWindowHasASize) {
    Workbench w = sized(0, 0);
    EXPECT_FALSE(set_divider_size(w, with_project, Divider::Sidebar, 100));
    EXPECT_EQ(w.sidebar_width, 240);
    EXPECT_EQ(terminal_columns(w), 80);
}

TEST(WorkbenchGeometry, TerminalColumnsFollowTheManagerStrip) {
    Workbench w = sized(1024, 768);
    // 824 / 9 is cut down to 91 columns; with the strip hidden, 976 / 9 gives 108. A window 30
    // wide leaves less than nothing after the margins, so the count stops at 2.
    EXPECT_EQ(terminal_columns(w), static_cast<std::uint16_t>((1024 - 16 - 184) / 9));
    w.terminal_manager_visible = false;
    EXPECT_EQ(terminal_columns(w), static_cast<std::uint16_t>((1024 - 16 - 32) / 9));
    w.window_width = 30;
    EXPECT_EQ(terminal_columns(w), 2);
}

TEST(WorkbenchGeometry, ZoomKeepsRowsThatFitAndShrinksTheRest) {
    Workbench w = sized(1024, 768);
    w.terminal_visible = true;
    w.tool_rows = 10;
    EXPECT_FALSE(text_size_changed(15, 15));
    EXPECT_TRUE(text_size_changed(15, 16));
    adopt_text_size(w, with_project, 16, 9.6f, 19);
    EXPECT_EQ(w.tool_rows, 10u);
    // Ten rows of 48 would take 480 and the editor's five rows 240, leaving 48 for bars, dividers
    // and padding, which need more than that. The terminal therefore drops to the new maximum.
    adopt_text_size(w, with_project, 40, 24, 48);
    EXPECT_EQ(w.tool_rows, layout(w, with_project).max_tool_rows());
    EXPECT_LT(w.tool_rows, 10u);
    EXPECT_GE(w.tool_rows, 2u);
}

} // namespace
} // namespace studio::geometry

namespace studio::geometry {
namespace {

// Sizes kept from a taller screen, restored into 1024 × 768 with any of the bands showing: once fitted, the bands
// and the editor's least height fit the window, the body keeps the most the window can give it, and the terminal
// gives up rows to a body that opens.
TEST(WorkbenchGeometry, ARestoredLayoutFitsTheWindowWhateverShows) {
    struct Case {
        const char* name;
        bool terminal;
        bool output;
        std::uint64_t rows;
        float body;
    };
    for (const Case& c : {Case{"both tall, both shown", true, true, 40, 700},
                          Case{"a tall terminal over a closed dock", true, false, 40, 420},
                          Case{"a tall body under a hidden terminal", false, true, 40, 900},
                          Case{"sizes that fit stay", true, true, 8, 200}}) {
        SCOPED_TRACE(c.name);
        Workbench w = sized(1024, 768);
        w.terminal_visible = c.terminal;
        w.output_visible = c.output;
        w.tool_rows = c.rows;
        w.output_body_height = c.body;
        // Has to be read before the fitting call, which would make it true in any case.
        const bool fitted_already = bands_fit(w, with_project);
        reclamp_regions(w, with_project);
        EXPECT_TRUE(bands_fit(w, with_project));
        const Layout l = layout(w, with_project);
        // The half pixel absorbs rounding. The sum is checked as well because an editor at its
        // least height says nothing about bands running past the window.
        EXPECT_GE(l.editor().height, l.min_editor_height() - 0.5f);
        EXPECT_LE(l.terminal_band_height() + l.dock_height() + l.menu_bar_height() + l.editor().height, 768.5f);
        // Eight rows mark the one case whose sizes already fit; fitting must leave those
        // untouched.
        if (c.rows == 8) {
            EXPECT_TRUE(fitted_already);
            EXPECT_EQ(w.tool_rows, 8u);
            EXPECT_EQ(w.output_body_height, 200);
        }
        // The body, shown or not, is as tall as the window lets it be beside the terminal's fewest rows.
        Workbench fewest = w;
        fewest.tool_rows = min_tool_rows;
        // Uses the drag's own clamp as the yardstick: with the terminal at its fewest rows, asking
        // for the saved height yields the tallest body allowed.
        set_divider_size(fewest, with_project, Divider::Output, c.body);
        EXPECT_EQ(w.output_body_height, c.rows == 8 ? 200 : fewest.output_body_height);

        // Opening the dock (or showing the terminal) afterwards: the bands no longer fit until fitted again, and then
        // the terminal has given up the rows the body needs.
        w.output_visible = true;
        // In the second case the closed dock left room for 28 rows. Opening a body of 420 takes
        // 426 of the 536, and (110 − 16) / 18 then allows only 5.
        w.terminal_visible = true;
        if (!bands_fit(w, with_project))
            reclamp_regions(w, with_project);
        const Layout opened = layout(w, with_project);
        EXPECT_GE(opened.editor().height, opened.min_editor_height() - 0.5f);
        Workbench open_fewest = w;
        open_fewest.tool_rows = min_tool_rows;
        set_divider_size(open_fewest, with_project, Divider::Output, c.body);
        EXPECT_EQ(w.output_body_height, c.rows == 8 ? 200 : open_fewest.output_body_height);
    }
}

} // namespace
} // namespace studio::geometry
