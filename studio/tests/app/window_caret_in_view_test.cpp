// The caret stays in sight after a jump: vim's "G", a counted "G" and the pages keep the caret's line whole
// inside the editor's text area, above its status line, at every window size and in split panes; the window's
// picture is read back for the caret's block.

#include "app/editor_window.hpp"

#include <editor/render/geometry.hpp>

#include <fmt/format.h>

#include <QImage>

namespace studio::app::testing {
namespace {

class CaretInView : public EditorWindowFixture {
  protected:
    // The window at another size, as the window system reports a resize.
    void resize(QSize size) {
        ui().host().resize(size);
        send(msg::Event{gui::window::Resized{size}});
        ui().render();
    }

    // The foot of the editor's text area: the top of its status line.
    double status_top() {
        const auto region = app_->layout().editor();
        return region.y + region.height - 33 * editor::render::interface_scale(app_->editor.font_size);
    }

    // Where the focused pane's top-left corner is drawn: a pointer over the pane, just above the status line
    // (in the lower pane of a split), tells the editor where it is in the pane.
    QPointF pane_corner() {
        const auto region = app_->layout().editor();
        const QPointF probe(region.x + region.width / 2, status_top() - 40);
        ui().move_to(probe);
        EXPECT_TRUE(app_->editor.drag);
        if (!app_->editor.drag)
            return probe;
        return probe - QPointF(app_->editor.drag->second.x, app_->editor.drag->second.y);
    }

    // The caret's cell as drawn, from the pane's top line and the caret's place.
    QRectF caret_cell() {
        const auto& editor = app_->editor;
        const auto& pane = editor.active_pane();
        const auto& buffer = editor.active_document().text()->buffer();
        const auto at = buffer.position_at(pane.caret()).value_or(text::TextPosition{});
        const auto [w, h] = editor.cell_size;
        const auto gutter = static_cast<double>(editor::render::gutter_cells(editor, pane));
        const double row = static_cast<double>(at.line.value) - static_cast<double>(pane.scroll_line);
        const QPointF corner = pane_corner();
        return {corner.x() + editor::render::kPanePadding + w * (gutter + static_cast<double>(at.column)),
                corner.y() + editor::render::kPanePadding - pane.smooth_offset + h * row, w, h};
    }

    // The share of the cell's pixels in the vim caret's colour.
    double caret_share(const QRectF& cell) {
        const QImage shot = ui().render();
        const auto colour = app_->editor.theme.accent;
        const auto near = [](float a, float b) { return std::abs(a - b) < 0.06f; };
        int inside = 0;
        int total = 0;
        for (int y = static_cast<int>(std::ceil(cell.top())); y < static_cast<int>(cell.bottom()); ++y)
            for (int x = static_cast<int>(std::ceil(cell.left())); x < static_cast<int>(cell.right()); ++x) {
                ++total;
                if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height())
                    continue;
                const QColor c = shot.pixelColor(x, y);
                inside += near(c.redF(), colour.r) && near(c.greenF(), colour.g) && near(c.blueF(), colour.b);
            }
        return total == 0 ? 0.0 : static_cast<double>(inside) / total;
    }

    // The caret's line is drawn whole: its block shows, and above the status line.
    void expect_caret_in_sight(std::string_view after) {
        const QRectF cell = caret_cell();
        const double top = status_top();
        EXPECT_LE(cell.bottom(), top + 0.5) << after << ": the caret's line runs under the status line";
        EXPECT_GT(caret_share(cell), 0.9) << after << ": the caret's block is not drawn whole at " << cell.x() << ","
                                          << cell.y() << " (status line at " << top << ")";
    }
};

std::string numbered_lines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line)
        text += fmt::format("        lda #{} ; line {}\n", line % 256, line);
    return text;
}

// Each size opens a file anew, as a click in the Explorer or ":e" does, so the pane that shows it is a fresh
// one; then the jumps. A split's lower pane keeps its caret in sight on its own rows.
TEST_F(CaretInView, AJumpKeepsTheCaretsLineWholeAboveTheStatusLine) {
    const std::string lines = numbered_lines(3000);
    ASSERT_NO_FATAL_FAILURE(open_window(lines, {{"other.asm", lines}}));
    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    const auto open = [&](std::string_view name) {
        type(":e ");
        type(name);
        named(gui::NamedKey::Enter);
        ASSERT_TRUE(pump_until([&] { return !app_->editor.io_pending(); }));
        ASSERT_EQ(app_->editor.active_document().path.value_or(""), (root_ / name).string());
    };
    const auto jumps = [&] {
        type("G");
        ASSERT_EQ(caret_line(), 3000u);
        ASSERT_NO_FATAL_FAILURE(expect_caret_in_sight("G"));
        type("gg");
        type("2000G");
        ASSERT_EQ(caret_line(), 1999u);
        ASSERT_NO_FATAL_FAILURE(expect_caret_in_sight("2000G"));
        type("gg");
        named(gui::NamedKey::PageDown);
        ASSERT_NO_FATAL_FAILURE(expect_caret_in_sight("PageDown"));
        type("gg");
        for (int step = 0; step < 3; ++step)
            chord('d', ctrl());
        ASSERT_NO_FATAL_FAILURE(expect_caret_in_sight("Ctrl+D"));
        type("gg");
        for (int line = 0; line < 120; ++line)
            type("j");
        ASSERT_NO_FATAL_FAILURE(expect_caret_in_sight("j"));
    };
    const QSize sizes[] = {{1024, 768}, {800, 600}, {1280, 1000}, {1100, 700}};
    bool other = true;
    for (const QSize size : sizes) {
        SCOPED_TRACE(fmt::format("{}x{}", size.width(), size.height()));
        resize(size);
        ASSERT_NO_FATAL_FAILURE(open(other ? "other.asm" : "main.asm"));
        other = !other;
        ASSERT_NO_FATAL_FAILURE(jumps());
    }
    // The lower pane of ":sp" has half the rows.
    type(":sp");
    named(gui::NamedKey::Enter);
    type("gg");
    SCOPED_TRACE("split");
    ASSERT_NO_FATAL_FAILURE(jumps());
}

} // namespace
} // namespace studio::app::testing
