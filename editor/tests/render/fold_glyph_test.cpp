#include "render_fixtures.hpp"

#include "app/keys/input.hpp"

#include <editor/render/text_pane.hpp>

#include <text/fold.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

namespace editor::render {
namespace {

using testing::editor_with_text;
using testing::pane_of;

std::string fold_row_text(const gui::GridRow& row) {
    std::string out;
    for (const auto& run : row.runs)
        out += run.text;
    return out;
}

void fold_place_caret(app::EditorApp& editor, std::size_t offset) {
    const auto& buffer = editor.active_document().text()->buffer();
    pane_of(editor).selection = *buffer.selection(text::CharOffset(offset), text::CharOffset(offset));
}

std::vector<std::size_t> fold_all_headers(const app::EditorApp& editor) {
    std::vector<std::size_t> headers;
    const auto& buffer = editor.active_document().text()->buffer();
    for (const auto& region : text::fold::regions(buffer, editor.indent_width))
        headers.push_back(region.header);
    return headers;
}

// The glyphs of the rows on screen are the headers the whole text's regions have, in every shape of
// block: nested, closed by a bracket line, after blank lines, at the end of the text.
TEST(FoldGlyphs, ViewHeadersAgreeWithTheWholeText) {
    const std::vector<std::string> texts{
        "a\n  b\n  c\nd",
        "f() {\n    x;\n}\nnext {\n    y;\n    if {\n        z;\n    }\n}",
        "head\n\n\n    body\n",
        "}\n    odd\n  }\n    deeper\nend",
        "one\ntwo\nthree",
        "\tx\n\t\ty\n\tz\n\t\tw",
        "top\n    mid\n        low\n\n\n",
    };
    for (const auto& text : texts) {
        auto editor = editor_with_text(text);
        auto& pane = pane_of(editor);
        EXPECT_EQ(fold_headers_in_view(editor, pane, visible_rows(editor, pane)), fold_all_headers(editor)) << text;
    }
}

TEST(FoldGlyphs, OpenHeadersShowTheDownGlyphCollapsedTheRightOne) {
    auto editor = editor_with_text("head\n  body\n  more\nafter");
    auto rows = text_pane_model(editor, pane_of(editor), false).rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(fold_row_text(rows[0]), "1  ▾ │ head");
    EXPECT_EQ(fold_row_text(rows[1]), "2    │   body");
    EXPECT_EQ(fold_row_text(rows[3]), "4    │ after");

    testing::send(editor, app::msg::ToggleFoldAt{0, pane_of(editor).id});
    rows = text_pane_model(editor, pane_of(editor), false).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(fold_row_text(rows[0]), "1  ▸ │ head  ⋯ 2 lines");
    EXPECT_EQ(fold_row_text(rows[1]), "4    │ after");
}

// Far down a long file the view reads only its neighbourhood, and still finds the headers.
TEST(FoldGlyphs, DeepInALongFileTheGlyphsStillAppear) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "block\n    line\n";
    auto editor = editor_with_text(text);
    auto& pane = pane_of(editor);
    pane.scroll_line = 8001;
    const auto rows = visible_rows(editor, pane);
    const auto headers = fold_headers_in_view(editor, pane, rows);
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.front(), 8002u);
    for (std::size_t header : headers)
        EXPECT_EQ(header % 2, 0u);
}

TEST(FoldGlyphs, HitTestFindsOnlyTheGlyphCellOfAHeader) {
    auto editor = editor_with_text("head\n  body\nplain\n  x");
    const auto [w, h] = editor.cell_size;
    const auto& pane = pane_of(editor);
    // One digit, two mark cells: the glyph is the fourth cell.
    ASSERT_EQ(fold_glyph_column(4, false), 3u);
    auto at = [&](double column, double row) {
        return fold_glyph_at_point(editor, pane, static_cast<float>(kPanePadding + w * column),
                                   static_cast<float>(kPanePadding + h * row));
    };
    struct Case {
        double column;
        double row;
        std::optional<std::size_t> line;
    };
    const std::vector<Case> cases{
        {3.5, 0.5, 0},             // the header's glyph
        {3.02, 0.98, 0},           // its corner
        {2.9, 0.5, std::nullopt},  // the mark column
        {4.1, 0.5, std::nullopt},  // the separator
        {3.5, 1.5, std::nullopt},  // a body line has no glyph
        {3.5, 2.5, 2},             // "plain" heads "  x"
        {3.5, 9.5, std::nullopt},  // below the text
        {3.5, -0.5, std::nullopt}, // above the pane
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.column, c.row), c.line) << c.column << "," << c.row;
    EXPECT_EQ(fold_glyph_at_point(editor, pane, std::nanf(""), 10), std::nullopt);

    // Beside a comparison the marker column comes first.
    EXPECT_EQ(fold_glyph_column(4, true), 4u);
    EXPECT_EQ(fold_glyph_column(100, false), 5u);
}

// Pressing the glyph through the whole view folds the block, moving a caret out of it; pressing the
// glyph again opens it.
TEST(FoldGlyphs, PressingTheGlyphTogglesTheFold) {
    auto editor = editor_with_text("head\n  body\n  more\nafter");
    editor.keymap_profile = app::KeymapProfile::Standard;
    fold_place_caret(editor, 8);
    gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), testing::whole_editor(), QSize(800, 400));
    ui->render();
    ui->move_to({300, 200});
    const auto& state = ui.state();
    ASSERT_TRUE(state.drag);
    const QPointF corner(300 - state.drag->second.x, 200 - state.drag->second.y);
    const auto [w, h] = state.cell_size;
    const QPointF glyph = corner + QPointF(kPanePadding + w * 3.5, kPanePadding + h * 0.5);

    ui->click(glyph);
    ui->release();
    ASSERT_EQ(state.active_pane().folds, std::vector<std::size_t>{0});
    EXPECT_EQ((state.active_pane().hidden_lines), (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}}));
    EXPECT_EQ(state.active_pane().caret(), text::CharOffset(0)) << "the caret left the folded body";

    ui->render();
    ui->click(glyph);
    ui->release();
    EXPECT_TRUE(state.active_pane().folds.empty());
    EXPECT_TRUE(state.active_pane().hidden_lines.empty());
    EXPECT_EQ(state.active_document().text()->buffer().text().to_string(), "head\n  body\n  more\nafter");
}

// After every update the folds follow the text: a session's folds are matched once the text is there,
// a top line inside a fold moves above it, and a caret moved into a fold opens it.
TEST(FoldSettling, FoldsFollowTheTextTheCaretAndTheTopLine) {
    auto editor = editor_with_text("zero\nhead\n  a\n  b\n  c\nafter");
    auto& pane = pane_of(editor);
    pane.folds = {1};
    pane.fold_state.restore(pane.folds);
    pane.scroll_line = 3;
    testing::send(editor, app::msg::ClearSearchHighlight{});
    EXPECT_EQ(pane_of(editor).hidden_lines, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 4}}));
    EXPECT_EQ(pane_of(editor).scroll_line, 1u);

    fold_place_caret(editor, 12);
    testing::send(editor, app::msg::ClearSearchHighlight{});
    EXPECT_TRUE(pane_of(editor).folds.empty());
    EXPECT_TRUE(pane_of(editor).hidden_lines.empty());

    // A press on a line without a fold changes nothing; neither does a pane that is gone.
    testing::send(editor, app::msg::ToggleFoldAt{5, pane_of(editor).id});
    testing::send(editor, app::msg::ToggleFoldAt{1, 999});
    testing::send(editor, app::msg::ToggleFoldAt{1000, pane_of(editor).id});
    EXPECT_TRUE(pane_of(editor).folds.empty());
}

} // namespace
} // namespace editor::render
