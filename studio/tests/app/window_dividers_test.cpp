// The real program under Xvfb: the three dividers follow a drag, go back to their defaults on a double
// click, and come back where they were left after a restart.

#include "app/xvfb_studio.hpp"
#include "project/child_process.hpp"

#include <studio/app/workbench/workbench.hpp>

#include <cmath>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

// The saved sizes as Python's json module reads them: sidebar width, terminal rows, bottom panel height.
std::string saved_sizes(const TempFolder& home) {
    const auto path = home / ".config/tamlore-corvana/config.json";
    // Prints one line of three values separated by spaces, where the two float sizes are rounded
    // and the row count is taken as stored. The exit status isn't looked at: a missing file or key
    // simply gives text that matches no expected line, so callers poll until the right line
    // appears.
    auto finished = run_program({"python3", "-c",
                                 "import json,sys\nd=json.load(open(sys.argv[1]))\n"
                                 "print(round(d['sidebar_width']), d['tool_rows'], round(d['output_body_height']))",
                                 path.string()},
                                home.path().string());
    return finished.output;
}

// Builds the exact line `saved_sizes` prints, newline included, so the two compare as plain
// strings: (280, 14, 220) gives "280 14 220\n".
std::string sizes_text(float sidebar, std::uint64_t rows, float body) {
    return std::to_string(static_cast<int>(std::lround(sidebar))) + " " + std::to_string(rows) + " " +
           std::to_string(static_cast<int>(std::lround(body))) + "\n";
}

// Two studios share `home_`: the real process each test starts, and `probe_`, which has no window
// and serves only to work out coordinates, the row height and the border colour.
class WindowDividers : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = project::Project::create_in(home_ / "demo", "demo", template_named("c64-acme"), false);
        ASSERT_TRUE(made) << made.error();
        root_ = made->root;
        // The same state built headless gives the font's cell and the theme the window draws with.
        std::ostringstream errors;
        probe_ = construct(options_in(home_, root_.string()), errors);
        // Positions from the probe are used unscaled on the real window, so the size and the open
        // panels set here have to match what that window shows.
        probe_->window_width = 1024;
        probe_->window_height = 768;
        probe_->sidebar_visible = true;
        probe_->terminal_visible = true;
        probe_->output_visible = true;
    }

    // Overwrites the probe's sizes and leaves them changed; a `Layout` obtained earlier stays
    // usable because `lines` works from its argument alone.
    geometry::Layout layout(float sidebar, std::uint64_t rows, float body) {
        probe_->sidebar_width = sidebar;
        probe_->tool_rows = static_cast<std::uint16_t>(rows);
        probe_->output_body_height = body;
        return probe_->layout();
    }

    // The 2-pixel line in the middle of each divider strip, where the layout puts it: the pixel row or column
    // that lies wholly on the line, wherever a fractional size puts the strip.
    struct Lines {
        QRectF sidebar, terminal, output;
    };
    Lines lines(const geometry::Layout& l) {
        const geometry::Rect editor = l.editor();
        const geometry::Rect band = l.terminal_band();
        const geometry::Rect dock = l.dock();
        // A strip at 240 has its line on 242 to 244, and this gives 242. A strip at 300.4 has it
        // on 302.4 to 304.4, and this gives 303, whose pixel lies wholly inside.
        const auto inside = [](float strip) { return std::ceil(strip + 2); };
        // The samples stay clear of the dividers' ends: 20 pixels off the editor's top and bottom,
        // and from 40 pixels right of the sidebar for 400 pixels.
        return {QRectF(inside(l.sidebar_width), editor.y + 20, 1, editor.height - 40),
                QRectF(l.sidebar_width + 40, inside(band.y), 400, 1),
                QRectF(l.sidebar_width + 40, inside(dock.y), 400, 1)};
    }

    bool drawn_at(const QImage& shot, const QRectF& line) { return share_of(shot, line, probe_->theme.border) > 0.9; }

    // The checks are EXPECT, not ASSERT, so a failed move still reaches the `mouseup` and the
    // button isn't left held down.
    void drag(XvfbStudio& x, const std::string& window, QPointF from, QPointF to) {
        auto at = [&](QPointF p) {
            return std::vector<std::string>{"mousemove", "--window", window, std::to_string(std::lround(p.x())),
                                            std::to_string(std::lround(p.y()))};
        };
        EXPECT_EQ(x.xdotool(at(from)).status, 0);
        EXPECT_EQ(x.xdotool({"mousedown", "1"}).status, 0);
        // A stop halfway gives the window a motion with the button held before the final position.
        EXPECT_EQ(x.xdotool(at((from + to) / 2)).status, 0);
        EXPECT_EQ(x.xdotool(at(to)).status, 0);
        EXPECT_EQ(x.xdotool({"mouseup", "1"}).status, 0);
    }

    void double_click(XvfbStudio& x, const std::string& window, QPointF at) {
        EXPECT_EQ(x.xdotool({"mousemove", "--window", window, std::to_string(std::lround(at.x())),
                             std::to_string(std::lround(at.y()))})
                      .status,
                  0);
        EXPECT_EQ(x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"}).status, 0);
    }

    // Declared first and so destroyed last: the folder outlives `probe_`, which was built on it.
    TempFolder home_;
    std::filesystem::path root_;
    std::unique_ptr<StudioApp> probe_;
};

TEST_F(WindowDividers, DraggedDividersMoveSaveAndSurviveARestartAndADoubleClickResetsThem) {
    const float row = probe_->workbench().row_height;
    // The terminal's height is counted in whole rows, so 40 pixels become the nearest count: with
    // a row height of 18, 12 + 2.22 rounds to 14.
    const auto dragged_rows = static_cast<std::uint64_t>(std::lround(12 + 40 / row));
    const geometry::Layout before = layout(240, 12, 180);
    const geometry::Layout after = layout(280, dragged_rows, 220);
    {
        // This scope ends the first display and studio before the second pair is created on the
        // same home folder.
        XvfbStudio x(home_);
        ASSERT_TRUE(x.display_started());
        const std::string window = x.start({root_.string()});
        ASSERT_FALSE(window.empty()) << read_file(x.log());
        EXPECT_EQ(x.xdotool({"key", "--delay", "50", "ctrl+shift+j", "ctrl+shift+alt+j"}).status, 0);
        QImage shot;
        ASSERT_TRUE(testing::eventually_true([&] {
            shot = screenshot(x.display(), window, home_ / "shot.ppm");
            const Lines at = lines(before);
            return drawn_at(shot, at.sidebar) && drawn_at(shot, at.terminal) && drawn_at(shot, at.output);
        })) << read_file(x.log());

        // Each divider by 40 pixels: the sidebar to the right, the terminal and the bottom panel upwards.
        const Lines from = lines(before);
        // All three drags start from the layout before any of them. That works in this order:
        // moving the sidebar to 280 leaves x = 480, the middle of the horizontal lines, still on
        // them, and the terminal goes before the bottom panel because growing that panel would
        // lift the terminal's divider away from `from.terminal`.
        drag(x, window, from.sidebar.center(), from.sidebar.center() + QPointF(40, 0));
        drag(x, window, from.terminal.center(), from.terminal.center() - QPointF(0, 40));
        // The dock keeps its place at the bottom while the terminal band grows above it.
        drag(x, window, from.output.center(), from.output.center() - QPointF(0, 40));
        EXPECT_TRUE(testing::eventually_true([&] { return saved_sizes(home_) == sizes_text(280, dragged_rows, 220); }))
            << saved_sizes(home_) << read_file(x.log());
        const Lines to = lines(after);
        EXPECT_TRUE(testing::eventually_true([&] {
            shot = screenshot(x.display(), window, home_ / "shot.ppm");
            return drawn_at(shot, to.sidebar) && drawn_at(shot, to.terminal) && drawn_at(shot, to.output);
        }));
        // Looks at the last shot taken by the loop above, to show that the sidebar's line has left
        // its old place and wasn't merely drawn twice.
        EXPECT_FALSE(drawn_at(shot, from.sidebar));
        EXPECT_NEAR(after.sidebar_width - before.sidebar_width, 40, 0.01);
        EXPECT_NEAR(after.dock().y - before.dock().y, -40, 0.01);
        // The band's top rises by the 40 pixels the dock gained plus the added rows: 2 rows of 18
        // make -76 in all.
        EXPECT_NEAR(after.terminal_band().y - before.terminal_band().y,
                    -40 - static_cast<float>(dragged_rows - 12) * row, 0.01);
        EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
        // Waiting for the exit keeps the first process from still running when the second one
        // reads the saved sizes.
        EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
    }
    // Started again: the dividers stand where they were left; a double click puts each back.
    XvfbStudio x(home_);
    const std::string window = x.start({root_.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    const Lines kept = lines(after);
    QImage shot;
    EXPECT_TRUE(testing::eventually_true([&] {
        shot = screenshot(x.display(), window, home_ / "shot.ppm");
        return drawn_at(shot, kept.sidebar) && drawn_at(shot, kept.terminal) && drawn_at(shot, kept.output);
    })) << read_file(x.log());
    double_click(x, window, kept.sidebar.center());
    // Each reset is awaited in the saved file before the next double click, and the two other
    // sizes must stay as dragged.
    EXPECT_TRUE(testing::eventually_true([&] { return saved_sizes(home_) == sizes_text(240, dragged_rows, 220); }))
        << saved_sizes(home_);
    // `kept` still serves here although the sidebar has moved back: the bottom panel's divider
    // keeps its height, and x = 520 lies within its line, now 280 to 680.
    double_click(x, window, kept.output.center());
    EXPECT_TRUE(testing::eventually_true([&] { return saved_sizes(home_) == sizes_text(240, dragged_rows, 180); }))
        << saved_sizes(home_);
    // Resetting the bottom panel moved the terminal's divider down by 40 pixels, so its position
    // has to be worked out anew from the current sizes.
    double_click(x, window, lines(layout(240, dragged_rows, 180)).terminal.center());
    EXPECT_TRUE(testing::eventually_true([&] { return saved_sizes(home_) == sizes_text(240, 12, 180); }))
        << saved_sizes(home_);
    // The defaults equal the sizes the test began with, so the first layout describes the final
    // picture too.
    const Lines reset = lines(before);
    EXPECT_TRUE(testing::eventually_true([&] {
        shot = screenshot(x.display(), window, home_ / "shot.ppm");
        return drawn_at(shot, reset.sidebar) && drawn_at(shot, reset.terminal) && drawn_at(shot, reset.output);
    }));
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
}

} // namespace
} // namespace studio::app::testing
