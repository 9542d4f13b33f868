/*
 * Drives the editor's drawing code without a real window and checks the results as values, pixels
 * and caret offsets. Simple cases call the changelog, tab strip and modal functions on an editor
 * built from a text. The others move that editor into a headless harness that owns it, then
 * render, send pointer events and read the outcome back through the harness's state. Anything a
 * test wants set, such as the region size or cell size, therefore has to be in place before the
 * move.
 */
#include "render_fixtures.hpp"

#include <editor/changelog/changelog.hpp>
#include <editor/render/tab_strip.hpp>
#include <editor/render/view.hpp>

#include <ui/color.hpp>

#include <gui/headless.hpp>
#include <gui/embedded_fonts.hpp>
#include <core/theme/measure_cell.hpp>

#include <gtest/gtest.h>

namespace editor::render {
namespace {

using testing::editor_with_text;

TEST(Changelog, BriefTakesTheNewestSectionsFirstItems) {
    const std::string_view five =
        "# Notes\n\n## 2.0 \n- one\n- two\n  more of two\n\n- three\n- four\n- five\n## 1.0\n- old\n";
    // Five items with a limit of 3 leave 5 - 3 = 2 for the closing line. The indented continuation
    // and the blank line inside the kept range stay and don't count as items, and the title loses
    // its trailing space.
    auto brief = changelog::brief_of(five, 3);
    EXPECT_EQ(brief.title, "2.0");
    EXPECT_EQ(brief.body, "- one\n- two\n  more of two\n\n- three\n… and 2 more in the editor's CHANGELOG.md");
    EXPECT_EQ(changelog::brief_of("# Notes\n## 1\n- a\n- b\n", 3).body, "- a\n- b");
    // Without a "## " heading there is no section to take, so the result equals a default Brief.
    EXPECT_EQ(changelog::brief_of("# Notes\nnothing\n", 3), changelog::Brief{});
    EXPECT_FALSE(changelog::latest_brief(3).title.empty());
}

TEST(TabStrip, TitlesColoursAndBands) {
    auto editor = editor_with_text("x");
    EXPECT_EQ(tab_title(editor, 0), "[Untitled]");
    testing::type_into_active(editor, "y");
    EXPECT_EQ(tab_title(editor, 0), "[Untitled]*");
    // A title set on the tab replaces the whole text, star included, although the document is
    // still modified.
    editor.tabs.entries_mut()[0].item.title = "Renamed";
    EXPECT_EQ(tab_title(editor, 0), "Renamed");
    EXPECT_EQ(tab_title(editor, 5), std::nullopt);
    EXPECT_EQ(tab_color(editor, 0), ui::to_gui(editor.theme.tab_palette[0]));
    // The override is keyed by the tab's id, not its index. The modulo in the expected colour
    // keeps the check valid for a palette of fewer than three colours.
    editor.tab_colors[editor.tabs.entries()[0].id] = 2;
    EXPECT_EQ(tab_color(editor, 0), ui::to_gui(editor.theme.tab_palette[2 % editor.theme.tab_palette.size()]));

    EXPECT_EQ(band_position(false, false, false), 1);
    EXPECT_EQ(band_position(true, false, false), 1);
    EXPECT_EQ(band_position(true, false, true), 2);
    EXPECT_EQ(band_position(true, true, true), 3);
    EXPECT_EQ(band_position(true, true, false), 4);
}

TEST(Modal, ChangedOnDiskComesBeforeTheSavePrompt) {
    auto editor = editor_with_text("x");
    EXPECT_FALSE(render_host::has_modal(editor));
    EXPECT_FALSE(render_host::modal_overlay(editor));
    editor.prompt = app::prompt::Quit{true};
    EXPECT_TRUE(render_host::has_modal(editor));
    editor.active_document_mut().changed_on_disk = true;
    EXPECT_TRUE(render_host::modal_overlay(editor));
}

TEST(Modal, SavePromptCardKeepsInsideANarrowWindow) {
    auto editor = editor_with_text("x");
    editor.prompt = app::prompt::Quit{true};
    editor.region_size = std::pair{300.0f, 300.0f};
    gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), testing::whole_editor(), QSize(300, 300));
    QImage image = ui->render();
    const auto accent = ui::to_gui(ui.state().theme.accent);
    // The card's accent border: its leftmost and rightmost columns on the middle row band.
    int left = 300;
    int right = -1;
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const QColor c = image.pixelColor(x, y);
            // A tolerance of 0.03 is about 7 steps of 255, enough to absorb rounding in the drawn
            // colour.
            if (std::abs(c.redF() - accent.r) < 0.03 && std::abs(c.greenF() - accent.g) < 0.03 &&
                std::abs(c.blueF() - accent.b) < 0.03) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // Both end columns count: a border from column 20 to column 279 is 260 wide.
    EXPECT_EQ(right - left + 1, 260);
}

TEST(View, ClickOnTextThroughTheWholeViewPlacesTheCaret) {
    auto editor = editor_with_text("first line\n\tsecond\n日本語");
    editor.keymap_profile = app::KeymapProfile::Standard;
    gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), testing::whole_editor(), QSize(1000, 600));
    ui->render();
    // Find the pane by pressing where the text of line 3, column 1 is drawn: the pane's top-left
    // corner is below the tab strip.
    const auto& state = ui.state();
    const auto [w, h] = state.cell_size;
    ui->move_to({300, 300});
    // The bare move must have recorded a pane-relative position. Subtracting it from the window
    // position 300 gives the pane's origin.
    ASSERT_TRUE(state.drag);
    const float pane_top = 300 - state.drag->second.y;
    const float pane_left = 300 - state.drag->second.x;
    // The point lies a fifth of a cell left of the centre, so the press doesn't fall exactly on
    // the cell's middle.
    const QPointF cell =
        testing::cell_centre(state, state.active_pane(), 2, 1) + QPointF(pane_left - w * 0.2, pane_top);
    ui->click(cell);
    ui->release();
    EXPECT_EQ(state.active_pane().selection.head, text::CharOffset(19 + 1));
    EXPECT_EQ(state.active_pane().selection.anchor, text::CharOffset(19 + 1));
    // Dragging to the next character selects it.
    ui->move_to(cell);
    ui->press();
    ui->move_to(cell + QPointF(w, 0));
    ui->release();
    EXPECT_EQ(state.active_pane().selection.anchor, text::CharOffset(20));
    EXPECT_EQ(state.active_pane().selection.head, text::CharOffset(22));
    // Setting the variable saves a picture of the final state; the checks don't depend on it.
    if (const char* shot = std::getenv("TAMLORE_EDITOR_SHOT"))
        ui->render().save(shot);
}

TEST(View, DrawsAtEveryFontSizeAndWindowSize) {
    for (float size : {8.0f, 15.0f, 40.0f})
        for (QSize window : {QSize(1, 1), QSize(400, 300), QSize(3000, 2000)}) {
            // One very long line of tabs, an escape sequence, a right-to-left override and NUL
            // characters. The NULs need the count constructor, because a literal would end at the
            // first one.
            auto editor = editor_with_text(std::string(5000, '\t') + "\n\x1b[31m\u202Eabc\n" + std::string(3, '\0'));
            editor.font_size = size;
            // The cell size is stored separately from the font size, so it has to be measured
            // again for the new size.
            editor.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), size);
            editor.region_size = std::pair{static_cast<float>(window.width()), static_cast<float>(window.height())};
            gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), testing::whole_editor(), window);
            EXPECT_EQ(ui->render().size(), window);
        }
}

} // namespace
} // namespace editor::render
