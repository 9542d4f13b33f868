/*
 * Checks how wheel turns and pixel distances move a pane's top, which is held as scroll_line,
 * wrap_row within a wrapped line and smooth_offset for the pixels left over. A turn in lines goes
 * into pending_wheel as pixels, and wheel_glide pays it out frame by frame until nothing is
 * pending; a turn in pixels moves at once and drops a running glide. Negative amounts move down
 * the text and positive ones up. The later tests call scroll_active_pane_by_pixels directly to
 * cover folds, byte rows, wrapped lines and both ends.
 */
#include "../render/render_fixtures.hpp"

#include "app/keys/input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace editor::testing {
namespace {

using namespace app;
using Clock = std::chrono::steady_clock;

std::string glide_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

void turn_wheel(EditorApp& editor, float y, gui::ScrollDelta::Unit unit = gui::ScrollDelta::Unit::Lines) {
    send(editor, msg::MouseEvent{gui::mouse::WheelScrolled{gui::ScrollDelta{unit, 0.0f, y}}});
}

// Frames 16 ms apart until the glide stops; gives the number of frames it took.
int glide_to_rest_at(EditorApp& editor, Clock::time_point start) {
    int frames = 0;
    // The cap of 1000 frames keeps a glide that does not end from hanging the test; the caller's
    // check for fewer than 1000 turns it into a failure.
    while (editor.pending_wheel && frames < 1000) {
        (void)wheel_glide(editor, start + std::chrono::milliseconds(16 * frames));
        ++frames;
    }
    return frames;
}

TEST(WheelGlide, ALineWheelGlidesToWholeRowsAndStops) {
    auto editor = editor_with_text(glide_lines(200));
    const float h = editor.cell_size.second;
    turn_wheel(editor, -3.0f);
    ASSERT_TRUE(editor.pending_wheel);
    EXPECT_FLOAT_EQ(editor.pending_wheel->amount, -3.0f * h);
    const int frames = glide_to_rest_at(editor, Clock::now());
    EXPECT_GT(frames, 2) << "the distance is spread over frames";
    EXPECT_LT(frames, 1000);
    const auto& pane = editor.active_pane();
    const double moved = static_cast<double>(pane.scroll_line) * h + pane.smooth_offset;
    EXPECT_NEAR(moved, 3.0 * h, 0.5);

    // A frame event from the host moves the glide on.
    turn_wheel(editor, 1.0f);
    send(editor, msg::WindowEvent{gui::window::RedrawRequested{}});
    ASSERT_TRUE(editor.pending_wheel);
    EXPECT_LT(editor.pending_wheel->amount, h);
    EXPECT_LT(editor.active_pane().scroll_line * h + editor.active_pane().smooth_offset, 3.0 * h - 0.1);
    // Starts a second ahead so that these frames come after the redraw sent above.
    glide_to_rest_at(editor, Clock::now() + std::chrono::seconds(1));
    EXPECT_FALSE(editor.pending_wheel);
    EXPECT_NEAR(editor.active_pane().scroll_line * h + editor.active_pane().smooth_offset, 2.0 * h, 0.5);
}

TEST(WheelGlide, AtTheTopTheGlideStopsAtOnce) {
    auto editor = editor_with_text(glide_lines(50));
    turn_wheel(editor, 5.0f);
    (void)wheel_glide(editor, Clock::now());
    // Distance that cannot be used at the top is thrown away, not kept for later frames.
    EXPECT_FALSE(editor.pending_wheel);
    EXPECT_EQ(editor.active_pane().scroll_line, 0u);
    EXPECT_EQ(editor.active_pane().smooth_offset, 0.0f);
}

TEST(WheelGlide, PixelWheelsMoveAtOnceAndStopAGlide) {
    auto editor = editor_with_text(glide_lines(50));
    const float h = editor.cell_size.second;
    turn_wheel(editor, -2.0f);
    ASSERT_TRUE(editor.pending_wheel);
    turn_wheel(editor, -2.5f * h, gui::ScrollDelta::Unit::Pixels);
    EXPECT_FALSE(editor.pending_wheel);
    EXPECT_EQ(editor.active_pane().scroll_line, 2u);
    EXPECT_NEAR(editor.active_pane().smooth_offset, 0.5f * h, 0.01f);
    // A wheel amount that is no number changes nothing.
    turn_wheel(editor, std::numeric_limits<float>::quiet_NaN(), gui::ScrollDelta::Unit::Pixels);
    EXPECT_EQ(editor.active_pane().scroll_line, 2u);
}

// Scrolling by pixels: rows skip collapsed folds, a fraction stays as the pixel offset, ends clamp.
TEST(PixelScroll, RowsSkipFoldsAndEndsClamp) {
    auto editor = editor_with_text("a\nhead\n  x\n  y\nb\nc\nd");
    const float h = editor.cell_size.second;
    EditorPane& pane = editor.active_pane_mut();
    pane.scroll_line = 1;
    pane.fold_state.sync(editor.active_document().text()->buffer(), editor.indent_width, true);
    ASSERT_TRUE(pane.fold_state.collapse_at(editor.active_document().text()->buffer(), 1));
    scroll_active_pane_by_pixels(editor, -1.5f * h);
    EXPECT_EQ(editor.active_pane().scroll_line, 4u) << "one visible line down, past the fold";
    EXPECT_NEAR(editor.active_pane().smooth_offset, 0.5f * h, 0.01f);

    struct Case {
        float rows;
        std::size_t top;
        float offset; // in rows
    };
    const std::vector<Case> cases{
        {1.0f, 1, 0.0f},       // back up over the fold
        {100.0f, 0, 0.0f},     // the start
        {-100.0f, 6, 0.0f},    // the last line, no offset below it
        {-0.999995f, 1, 0.0f}, // within a hundredth of a pixel of a whole row snaps to it
    };
    for (const auto& c : cases) {
        EditorPane& p = editor.active_pane_mut();
        p.scroll_line = 0;
        p.smooth_offset = 0;
        if (c.rows > 0)
            p.scroll_line = 4;
        scroll_active_pane_by_pixels(editor, c.rows * h);
        EXPECT_EQ(editor.active_pane().scroll_line, c.top) << c.rows;
        EXPECT_NEAR(editor.active_pane().smooth_offset, c.offset * h, 0.01f) << c.rows;
    }
}

TEST(PixelScroll, ByteViewTopStopsAtTheLastRow) {
    auto editor = editor_with_text("");
    editor.active_document_mut().content = io::ByteContent{std::string(33, 'x')};
    ASSERT_EQ(editor.byte_columns_for_pane(editor.active_pane()), 16u);
    const float h = editor.cell_size.second;
    scroll_active_pane_by_pixels(editor, -10.5f * h);
    // 33 bytes at 16 to a row make rows 0 to 2. Scrolling 10.5 rows stops at 2 and drops the half,
    // so 1.25 rows back up leaves 0.75.
    EXPECT_EQ(editor.active_pane().scroll_line, 2u);
    EXPECT_EQ(editor.active_pane().smooth_offset, 0.0f);
    scroll_active_pane_by_pixels(editor, 1.25f * h);
    EXPECT_EQ(editor.active_pane().scroll_line, 0u);
    EXPECT_NEAR(editor.active_pane().smooth_offset, 0.75f * h, 0.01f);
}

TEST(PixelScroll, WrappedLinesScrollByDisplayRows) {
    auto editor = editor_with_text(std::string(30, 'x') + "\nshort\nlast");
    editor.wrap = true;
    const float w = editor.cell_size.first;
    const float h = editor.cell_size.second;
    editor.region_size = std::pair{2 * render::kPanePadding + w * 17, 600.0f};
    ASSERT_EQ(editor.visible_columns_for_pane(editor.active_pane()), 10u);
    scroll_active_pane_by_pixels(editor, -2.0f * h);
    EXPECT_EQ(editor.active_pane().scroll_line, 0u);
    // 30 characters at 10 columns fill display rows 0 to 2 of the first line, so two rows down
    // stay within it; ten more run past the remaining rows and stop at the last line.
    EXPECT_EQ(editor.active_pane().wrap_row, 2u);
    scroll_active_pane_by_pixels(editor, -10.0f * h);
    EXPECT_EQ(editor.active_pane().scroll_line, 2u);
    EXPECT_EQ(editor.active_pane().smooth_offset, 0.0f);
}

} // namespace
} // namespace editor::testing
