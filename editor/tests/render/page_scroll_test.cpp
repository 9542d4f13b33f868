// Going to a line of a page pane: the heading that starts there comes to the top of the page, going back
// up scrolls back, and a line that starts no heading leaves the page where it is.

#include "render_fixtures.hpp"

#include "app/keys/input.hpp"

#include <editor/render/pane_tree.hpp>

#include <gui/operation.hpp>
#include <gui/task.hpp>
#include <gui/widgets/scrollable.hpp>

#include <gtest/gtest.h>

namespace editor::render {
namespace {

using testing::editor_with_text;

// Sixty sections of a heading and a paragraph: section k's heading is on line 3k + 1.
std::string long_page() {
    std::string page;
    for (int k = 0; k < 60; ++k)
        page += "## Section " + std::to_string(k) + "\nSome words of section " + std::to_string(k) + ".\n\n";
    return page;
}

class OffsetProbe final : public gui::Operation {
  public:
    explicit OffsetProbe(gui::Id id) : id_(std::move(id)) {}
    void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                    gui::ScrollTarget& target) override {
        if (id == id_)
            offset = target.offset().y();
    }
    std::optional<double> offset;

  private:
    gui::Id id_;
};

struct PageFixture {
    gui::Headless<app::EditorApp, app::Message> ui;
    app::PaneId pane;

    PageFixture() : ui(page_editor(), testing::whole_editor(), QSize(800, 500)), pane(ui.state().active_pane().id) {
        ui->render();
    }
    static app::EditorApp page_editor() {
        auto editor = editor_with_text(long_page(), 800.0f);
        editor.markdown_panes.insert(editor.active_pane().id);
        return editor;
    }
    // The page's scroll offset, read from its scroll area.
    double offset() {
        ui->render();
        auto probe = std::make_shared<OffsetProbe>(page_scroll_id(pane));
        ui.run_task(app::Task(gui::operate(probe)));
        EXPECT_TRUE(probe->offset) << "the page is shown";
        return probe->offset.value_or(-1.0);
    }
    // Where the heading on a line sits below the top of the page's content.
    double depth_of(std::uint32_t line) {
        const auto anchor = ui->bounds_of(page_anchor_id(pane, line));
        const auto area = ui->bounds_of(page_scroll_id(pane));
        EXPECT_TRUE(anchor && area) << "line " << line;
        return anchor && area ? anchor->top() - area->top() : -1.0;
    }
};

TEST(PageScroll, TheHeadingOfTheLineComesToTheTopAndOtherLinesStayPut) {
    PageFixture page;
    const double depth = page.depth_of(3 * 40 + 1);
    ASSERT_GT(depth, 1000.0) << "section 40 starts far below the first screen";

    page.ui.run_task(scroll_view_pane_to_line(page.pane, 3 * 40 + 1));
    EXPECT_NEAR(page.offset(), depth, 0.5);
    EXPECT_NEAR(page.depth_of(3 * 40 + 1), depth, 0.5) << "the content is measured unscrolled";

    // The paragraph line and a line past the end start no heading: the page stays where it is.
    for (std::uint64_t line : {std::uint64_t{3 * 10 + 2}, std::uint64_t{9'999}, std::uint64_t{1} << 40}) {
        page.ui.run_task(scroll_view_pane_to_line(page.pane, line));
        EXPECT_NEAR(page.offset(), depth, 0.5) << "line " << line;
    }
    // Another pane's id finds nothing either.
    page.ui.run_task(scroll_view_pane_to_line(page.pane + 1000, 1));
    EXPECT_NEAR(page.offset(), depth, 0.5);

    // Going back up to the first heading scrolls back to just above it (the page's padding).
    const double first = page.depth_of(1);
    ASSERT_LT(first, 20.0);
    page.ui.run_task(scroll_view_pane_to_line(page.pane, 1));
    EXPECT_NEAR(page.offset(), first, 0.5);
}

TEST(PageScroll, TheKeptOffsetFollowsGoingToALineAndTheWheelsGlide) {
    PageFixture page;
    auto kept = [&] {
        const auto& offsets = page.ui.state().markdown_scroll;
        const auto found = offsets.find(page.pane);
        return found == offsets.end() ? -1.0 : double{found->second};
    };
    page.ui.run_task(scroll_view_pane_to_line(page.pane, 3 * 40 + 1));
    const double at_section = page.offset();
    ASSERT_GT(at_section, 1000.0);
    EXPECT_NEAR(kept(), at_section, 0.5);

    // Frames 16 ms apart until the glide is spent, each running the scroll the glide asks for.
    auto glide = [&](float amount) {
        page.ui.state().pending_wheel = app::PendingWheel{page.pane, amount, std::nullopt};
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; page.ui.state().pending_wheel && frame < 1000; ++frame)
            page.ui.run_task(app::wheel_glide(page.ui.state(), start + std::chrono::milliseconds(16 * frame)));
    };
    glide(300.0f); // up
    EXPECT_NEAR(page.offset(), at_section - 300.0, 0.5);
    EXPECT_NEAR(kept(), at_section - 300.0, 0.5);
    glide(-120.0f); // down
    EXPECT_NEAR(kept(), at_section - 180.0, 0.5);
    glide(1.0e6f); // past the top: the page rests at its top
    EXPECT_NEAR(page.offset(), 0.0, 0.5);
    EXPECT_NEAR(kept(), 0.0, 0.5);
}

// A notched wheel turned over the page: the page takes it as the editor's own lines and glides by them, as a text
// pane does; with Shift held the scroll area takes the turn itself, a notch at a time.
TEST(PageScroll, ANotchedWheelGlidesByTheEditorsLinesAndShiftLeavesItToTheScrollArea) {
    PageFixture page;
    const auto area = page.ui->bounds_of(page_scroll_id(page.pane));
    ASSERT_TRUE(area);
    const float line = page.ui.state().cell_size.second;
    ASSERT_GT(line, 0.0f);

    page.ui->scroll(area->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3}); // three notches down
    ASSERT_TRUE(page.ui.state().pending_wheel);
    EXPECT_EQ(page.ui.state().pending_wheel->pane, page.pane);
    EXPECT_NEAR(page.ui.state().pending_wheel->amount, -3 * line, 0.01);
    EXPECT_NEAR(page.offset(), 0.0, 0.5) << "the scroll area did not take the turn";
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; page.ui.state().pending_wheel && frame < 1000; ++frame)
        page.ui.run_task(app::wheel_glide(page.ui.state(), start + std::chrono::milliseconds(16 * frame)));
    EXPECT_NEAR(page.offset(), 3 * line, 0.5);
    EXPECT_NEAR(page.ui.state().markdown_scroll[page.pane], 3 * line, 0.5);

    // Shift held: one notch is the scroll area's own step, at once.
    gui::Modifiers shift;
    shift.shift = true;
    page.ui.run_task(app::Task::done(app::msg::KeyEvent{gui::keyboard::ModifiersChanged{shift}}));
    page.ui->render();
    page.ui->scroll(area->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -1});
    EXPECT_FALSE(page.ui.state().pending_wheel);
    EXPECT_NEAR(page.offset(), 3 * line + gui::pixels_per_line, 0.5);
    EXPECT_NEAR(page.ui.state().markdown_scroll[page.pane], 3 * line + gui::pixels_per_line, 0.5);
}

} // namespace
} // namespace editor::render
