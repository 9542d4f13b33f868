/*
 * Checks what a pane shows and where a press on it lands, at two levels. The model tests set the
 * editor's state by hand, call text_pane_model or byte_view_rows, and compare the rows as plain
 * text and run colours without drawing. The pixel tests move an editor into a headless program,
 * send clicks through update, render an image and measure the colours in a cell. Both levels count
 * columns after the gutter, whose width depends on the digits of the line count, so text column c
 * of a pane with fewer than ten lines is character 7 + c of its row.
 */
#include "render_fixtures.hpp"

#include <editor/render/pane_tree.hpp>
#include <editor/render/text_pane.hpp>

#include <ui/color.hpp>

#include <core/theme/measure_cell.hpp>
#include <core/utf8.hpp>
#include <gui/embedded_fonts.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <QImage>

namespace editor::render {
namespace {

using testing::editor_with_text;
using testing::pane_of;

// Joins the runs in order, gutter included, so a test can compare a row without caring how styling
// split it into runs.
std::string row_text(const gui::GridRow& row) {
    std::string out;
    for (const auto& run : row.runs)
        out += run.text;
    return out;
}

// The run covering a display column of the row's text (after a gutter of `gutter` cells).
const gui::GridRun* run_at(const gui::GridRow& row, std::size_t column) {
    std::size_t at = 0;
    for (const auto& run : row.runs) {
        const std::size_t n = core::utf8::char_count(run.text);
        if (column < at + n)
            return &run;
        at += n;
    }
    return nullptr;
}

TEST(TextPaneGutter, LineNumbersMarksAndSeparator) {
    auto editor = editor_with_text("only");
    auto model = text_pane_model(editor, pane_of(editor), false);
    ASSERT_EQ(model.rows.size(), 1u);
    // The gutter is the number, two cells for marks, two more cells, the bar and a space: 1 + 2 +
    // 2 + 1 + 1 = 7.
    EXPECT_EQ(row_text(model.rows[0]), "1    │ only");
    EXPECT_EQ(model.gutter, 7u);

    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "x\n";
    // Without this the closing newline would start an eleventh, empty line and the row count below
    // would be 11.
    ten.pop_back();
    auto tens = editor_with_text(ten);
    auto rows = text_pane_model(tens, pane_of(tens), false).rows;
    ASSERT_EQ(rows.size(), 10u);
    // Ten lines need two digits, so single digits are padded on the left and the gutter grows to 8
    // cells.
    EXPECT_EQ(row_text(rows[0]), " 1    │ x");
    EXPECT_EQ(row_text(rows[9]), "10    │ x");

    auto marked = editor_with_text("one\ntwo");
    // The marks are given as character offsets and out of order. "two" starts at offset 4, so b
    // and a belong to the first line and c, e and d to the second.
    marked.active_document_mut().marks = {{'b', 0}, {'a', 1}, {'c', 4}, {'e', 5}, {'d', 6}};
    rows = text_pane_model(marked, pane_of(marked), false).rows;
    // Two marks fit and are shown in alphabetical order, not in order of position. Three do not
    // fit, so the next row shows the first letter and a plus.
    EXPECT_EQ(row_text(rows[0]), "1ab  │ one");
    EXPECT_EQ(row_text(rows[1]), "2c+  │ two");
    EXPECT_EQ(mark_gutter_text(std::string("a"), 0), "a ");
    // A row index of 1 is a continuation of a wrapped line, which leaves the mark cells blank so
    // that marks show once, beside the number.
    EXPECT_EQ(mark_gutter_text(std::string("ab"), 1), "  ");
}

TEST(TextPaneGutter, ContinuationRowsAndCollapsedFolds) {
    auto editor = editor_with_text(std::string(25, 'x') + "\nhead\nbody1\nbody2\nafter");
    editor.wrap = true;
    const float w = editor.cell_size.first;
    // Room for exactly 17 cells: 7 of gutter and 10 of text, so the 25 characters of the first
    // line wrap as 10, 10 and 5.
    editor.region_size = std::pair{2 * kPanePadding + w * 17, 600.0f};
    auto& pane = pane_of(editor);
    // Lines are counted from 0 here: the fold is on "head", and the hidden range 2 to 3 includes
    // both ends, the two body lines. That leaves three rows for the first line, one for "head" and
    // one for "after".
    pane.folds = {1};
    pane.hidden_lines = {{2, 3}};
    auto rows = text_pane_model(editor, pane, false).rows;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(row_text(rows[1]), "     │ xxxxxxxxxx");
    EXPECT_EQ(row_text(rows[2]), "     │ xxxxx");
    EXPECT_EQ(row_text(rows[3]), "2  ▸ │ head  ⋯ 2 lines");
    EXPECT_EQ(row_text(rows[4]), "5    │ after");
}

TEST(TextPaneCaret, BlockColoursFollowTheKeyMapAndMode) {
    auto editor = editor_with_text("abc");
    auto& pane = pane_of(editor);
    pane.selection = {text::CharOffset(3), text::CharOffset(3), {}};
    const auto& theme = editor.theme;
    struct Case {
        app::KeymapProfile profile;
        app::VimMode mode;
        core::theme::Color colour;
    };
    // The first and last cases share the mode and differ only in the key map, which shows that the
    // standard map ignores the Vim mode.
    for (const Case& c : {Case{app::KeymapProfile::Standard, app::VimMode::Normal, theme.cursor},
                          Case{app::KeymapProfile::Vim, app::VimMode::Insert, theme.accent_2},
                          Case{app::KeymapProfile::Vim, app::VimMode::Normal, theme.accent}}) {
        editor.keymap_profile = c.profile;
        pane.vim_mode = c.mode;
        auto model = text_pane_model(editor, pane, true);
        // At the end of the line the caret is a block holding a space after the last character.
        EXPECT_EQ(row_text(model.rows[0]), "1    │ abc ");
        ASSERT_TRUE(model.caret);
        EXPECT_EQ(model.caret->column, 7 + 3);
        const auto* run = run_at(model.rows[0], 7 + 3);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->style.background, ui::to_gui(c.colour));
        // The character under the block takes the background colour, so it stays readable against
        // the caret.
        EXPECT_EQ(run->style.foreground, ui::to_gui(theme.bg));
    }
    // An unfocused pane draws no caret.
    EXPECT_FALSE(text_pane_model(editor, pane, false).caret);
}

TEST(TextPaneSelection, StandardIsExclusiveVimIsInclusive) {
    auto editor = editor_with_text("abcdef");
    auto& pane = pane_of(editor);
    const gui::Color selection = ui::to_gui(editor.theme.selection);
    auto selected_columns = [&](bool focused) {
        std::string marks;
        // The row is copied out because the model is a temporary, and run_at returns a pointer
        // into the row it is given.
        auto row = text_pane_model(editor, pane, focused).rows[0];
        for (std::size_t c = 0; c < 6; ++c)
            marks += run_at(row, 7 + c)->style.background == selection ? 'S' : '.';
        return marks;
    };
    editor.keymap_profile = app::KeymapProfile::Standard;
    pane.selection = {text::CharOffset(1), text::CharOffset(4), {}};
    // From 1 to 4 tints columns 1, 2 and 3; the end is left out.
    EXPECT_EQ(selected_columns(true), ".SSS.."); // the caret block at 4
    pane.selection = {text::CharOffset(4), text::CharOffset(1), {}};
    // The same three columns are selected backwards, but the caret block at the head replaces the
    // tint on column 1. Without focus there is no caret and the tint returns.
    EXPECT_EQ(selected_columns(true), "..SS.."); // the caret block at 1
    EXPECT_EQ(selected_columns(false), ".SSS..");
    pane.selection = {text::CharOffset(2), text::CharOffset(2), {}};
    EXPECT_EQ(selected_columns(false), "......");

    editor.keymap_profile = app::KeymapProfile::Vim;
    pane.vim_mode = app::VimMode::Visual;
    pane.selection = {text::CharOffset(1), text::CharOffset(3), {}};
    // Visual mode includes the character at the head: 1 to 3 tints three columns where the
    // standard map would tint two.
    EXPECT_EQ(selected_columns(false), ".SSS..");
    pane.vim_mode = app::VimMode::Normal;
    EXPECT_EQ(selected_columns(false), "......");
    pane.vim_mode = app::VimMode::VisualLine;
    // The same offsets now tint the whole line, since line mode widens the selection to full
    // lines.
    EXPECT_EQ(selected_columns(false), "SSSSSS");
}

TEST(TextPaneRows, OnlyTheVisibleColumnsOfALongLineAreBuilt) {
    auto editor = editor_with_text(std::string(2'000'000, 'q') + "\nnext");
    auto& pane = pane_of(editor);
    pane.scroll_x = 1'500'000;
    const std::size_t visible = visible_columns_for_pane(editor, pane);
    auto model = text_pane_model(editor, pane, false);
    ASSERT_EQ(model.rows.size(), 2u);
    // The row holds the gutter and one screenful, not the two million characters. "next" ends long
    // before the scrolled position, so its row is the gutter alone.
    EXPECT_EQ(core::utf8::char_count(row_text(model.rows[0])), 7 + visible);
    EXPECT_EQ(row_text(model.rows[1]), "2    │ ");
}

// A long line of tabs, wide and narrow characters, seen far from its start: wrapped on a segment deep
// inside it and scrolled right with wrap off. Each row shows the line's own columns, expanded from its
// start, and a press at the centre of every cell of the row finds the character whose cells hold it.
TEST(TextPaneRows, RowsDeepInALongLineShowAndHitTheColumnsCountedFromItsStart) {
    std::string text;
    for (int i = 0; i < 3'000; ++i)
        text += i % 7 == 0 ? "\tab" : i % 5 == 0 ? "日x" : "cd";
    const std::u32string line = core::utf8::decode(text);
    // The expected answer is built from the start of the line, one entry per column. A tab adds a
    // space for each column it fills, and every one of those columns names the tab in holder, so a
    // press anywhere on it must find the same character.
    std::u32string expanded;         // the line's columns, tabs as spaces
    std::vector<std::size_t> holder; // the character holding each column
    for (std::size_t i = 0; i < line.size(); ++i)
        for (std::size_t c = display_column_for(line, i); c < display_column_for(line, i + 1); ++c) {
            expanded.push_back(line[i] == U'\t' ? U' ' : line[i]);
            holder.push_back(i);
        }
    struct Case {
        bool wrap;
        std::size_t segment;
        float scroll_x;
    };
    for (const Case c : {Case{true, 37, 0.0f}, Case{false, 0, 5'003.0f}, Case{true, 0, 0.0f}}) {
        auto editor = editor_with_text(text + "\nnext", 700.0f);
        editor.wrap = c.wrap;
        auto& pane = pane_of(editor);
        pane.wrap_row = c.segment;
        pane.scroll_x = c.scroll_x;
        const std::size_t visible = visible_columns_for_pane(editor, pane);
        // The first column shown is a whole number of screenfuls when wrapping, and the scroll
        // position itself when not: with 80 visible columns, segment 37 would start at column
        // 2960.
        const std::size_t first = c.wrap ? c.segment * visible : static_cast<std::size_t>(c.scroll_x);
        // Keeps the row full and the lookups in expanded and holder within bounds.
        ASSERT_LT(first + visible, expanded.size());
        const auto model = text_pane_model(editor, pane, false);
        ASSERT_FALSE(model.rows.empty());
        const std::u32string shown = core::utf8::decode(row_text(model.rows[0])).substr(model.gutter);
        EXPECT_EQ(shown, expanded.substr(first, visible)) << "wrap " << c.wrap;
        for (std::size_t column = 0; column < visible; ++column) {
            const QPointF centre = testing::cell_centre(editor, pane, 0, column);
            EXPECT_EQ(text_offset_at_point(editor, pane, false, centre.x(), centre.y()),
                      text::CharOffset(holder[first + column]))
                << "wrap " << c.wrap << " column " << first + column;
        }
    }
}

// The share of the pixels inside a cell (less a pixel at its edges) that have the colour.
double share_of_colour(const QImage& image, QRectF cell, gui::Color colour) {
    int hits = 0;
    int all = 0;
    // Rounding the near edge up and trimming a pixel on each side keeps blended edges and
    // neighbouring cells out of the count: a cell from 10 to 20 is sampled at 11 to 18. The cell
    // must lie inside the image.
    for (int y = static_cast<int>(std::ceil(cell.top())) + 1; y < static_cast<int>(cell.bottom()) - 1; ++y)
        for (int x = static_cast<int>(std::ceil(cell.left())) + 1; x < static_cast<int>(cell.right()) - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            // The tolerance on each channel is about 5 steps of 255.
            hits += std::abs(c.redF() - colour.r) < 0.02 && std::abs(c.greenF() - colour.g) < 0.02 &&
                    std::abs(c.blueF() - colour.b) < 0.02;
        }
    // A cell too small to leave any pixels counts as 0 instead of dividing by zero.
    return all == 0 ? 0.0 : static_cast<double>(hits) / all;
}

// A click on every drawn character puts the caret on that character, and the caret
// block is then drawn in that very cell.
TEST(TextPanePixels, ClicksLandOnTheCharacterDrawnUnderThePointer) {
    for (float size : {8.0f, 15.0f, 40.0f}) {
        // Tabs, wide characters, a combining accent, a direction override and a control character
        // are mixed on purpose. Every one must own a cell: if the accent had no width, it and the
        // next character would share a centre and one of the two checks would fail.
        auto editor = editor_with_text("a\tb日本e\u0301\u202Ex\x01z\n  second");
        editor.keymap_profile = app::KeymapProfile::Standard;
        editor.font_size = size;
        // Must follow the font size, because cell_centre and the hit test work from cell_size; a
        // stale measure would put the presses beside the drawn characters.
        editor.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), size);
        gui::Application<app::EditorApp, app::Message> program{
            [](app::EditorApp& e, app::Message m) { return app::update(e, std::move(m)); },
            [](const app::EditorApp& e) { return render_pane(e, e.active_pane(), true); }, testing::host_pointer};
        // The editor is moved in here, so from now on its state is read through ui.state().
        gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), program, QSize(1000, 400));
        const std::u32string line = U"a\tb日本e\u0301\u202Ex\x01z";
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::size_t column = display_column_for(line, i);
            const QPointF centre = testing::cell_centre(ui.state(), ui.state().active_pane(), 0, column);
            // Under the pointer at the cell's centre; a press in the cell's left part puts the caret before it.
            EXPECT_EQ(text_offset_at_point(ui.state(), ui.state().active_pane(), false, centre.x(), centre.y()),
                      text::CharOffset(i));
            // This presses at three tenths of the cell's width, clearly in its left part.
            ui->click(centre - QPointF(ui.state().cell_size.first * 0.2, 0));
            ui->release();
            EXPECT_EQ(ui.state().active_pane().selection.head, text::CharOffset(i)) << "size " << size << " char " << i;
            QImage image = ui->render();
            const auto [w, h] = ui.state().cell_size;
            const auto cursor = ui::to_gui(ui.state().theme.cursor);
            // The glyph is painted over the block in another colour, so only part of the cell is
            // expected to match.
            EXPECT_GT(share_of_colour(image, QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), cursor), 0.3)
                << "size " << size << " char " << i;
            if (column > 0) {
                // Starting one and a half cells left of the centre covers exactly the cell before,
                // which must be almost free of caret colour. Column 0 is skipped because only the
                // gutter lies to its left.
                EXPECT_LT(share_of_colour(image, QRectF(centre.x() - 1.5 * w, centre.y() - h / 2, w, h), cursor), 0.1);
            }
        }
    }
}

// Emoji (two cells) with wrap off and on, and a line wrapped over several rows: a press on a character's
// cell puts the caret on it, the caret is drawn in that cell, and the input method's caret rectangle
// is that cell.
TEST(TextPanePixels, EmojiAndWrappedRowsPlaceTheCaretAndTheInputMethodWhereDrawn) {
    std::string long_tail;
    for (int i = 0; i < 70; ++i)
        long_tail += "ab";
    struct Case {
        std::string text;
        bool wrap;
    };
    for (const Case& c : {Case{"x\U0001F600y\u2764\uFE0Fz", false}, Case{"x\U0001F600y" + long_tail + "q", true}}) {
        auto editor = editor_with_text(c.text, 500.0f);
        editor.keymap_profile = app::KeymapProfile::Standard;
        editor.wrap = c.wrap;
        editor.font_size = 15.0f;
        editor.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), 15.0f);
        gui::Application<app::EditorApp, app::Message> program{
            [](app::EditorApp& e, app::Message m) { return app::update(e, std::move(m)); },
            [](const app::EditorApp& e) { return render_pane(e, e.active_pane(), true); }, testing::host_pointer};
        gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), program, QSize(500, 400));
        ui->render();
        const std::u32string line = core::utf8::decode(c.text);
        const std::size_t wrap_at = visible_columns_for_pane(ui.state(), ui.state().active_pane());
        ASSERT_LT(wrap_at, 2 * long_tail.size());
        const auto [w, h] = ui.state().cell_size;
        const auto cursor = ui::to_gui(ui.state().theme.cursor);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A wide character never straddles the wrap: this text has one only in the first row.
            const std::size_t column = display_column_for(line, i);
            // With 50 columns to a row, column 120 would be on row 2 at column 20. Without wrap
            // the row stays 0 and the column is used as it is.
            const std::size_t row = c.wrap ? column / wrap_at : 0;
            const QPointF centre =
                testing::cell_centre(ui.state(), ui.state().active_pane(), row, c.wrap ? column % wrap_at : column);
            ui->click(centre - QPointF(w * 0.2, 0));
            ui->release();
            EXPECT_EQ(ui.state().active_pane().selection.head, text::CharOffset(i)) << c.text << " char " << i;
            QImage image = ui->render();
            EXPECT_GT(share_of_colour(image, QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), cursor), 0.3)
                << "char " << i;
            const auto& request = ui->host().input_method();
            ASSERT_TRUE(request.has_value());
            // The position, the height and the colour are checked together: a rectangle on the
            // wrong row or cell would miss the centre, and one away from the drawn block would
            // hold too little caret colour.
            EXPECT_TRUE(request->cursor.contains(centre)) << "char " << i;
            EXPECT_NEAR(request->cursor.height(), h, 0.01);
            EXPECT_GT(share_of_colour(image, request->cursor, cursor), 0.3) << "char " << i;
        }
    }
}

TEST(PaneTree, NoticesForLoadingAndFailedDocuments) {
    auto editor = editor_with_text("x");
    auto& doc = editor.active_document_mut();
    // The failure is set directly on the document, so nothing has to be loaded. The program needs
    // no pointer handler, as the test only draws.
    doc.load_state = io::load::Failed{"permission denied"};
    gui::Application<app::EditorApp, app::Message> program{
        [](app::EditorApp& e, app::Message m) { return app::update(e, std::move(m)); },
        [](const app::EditorApp& e) { return render_pane(e, e.active_pane(), true); }};
    gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), program, QSize(600, 300));
    QImage image = ui->render();
    // The title is drawn in the danger colour somewhere in the middle band of the pane.
    const auto danger = ui::to_gui(ui.state().theme.danger);
    // One matching pixel is enough and ends both loops. The tolerance is wider than in
    // share_of_colour because thin letter strokes blend with the background.
    bool found = false;
    for (int y = 100; y < 200 && !found; ++y)
        for (int x = 0; x < 600 && !found; ++x) {
            const QColor c = image.pixelColor(x, y);
            found = std::abs(c.redF() - danger.r) < 0.05 && std::abs(c.greenF() - danger.g) < 0.05 &&
                    std::abs(c.blueF() - danger.b) < 0.05;
        }
    EXPECT_TRUE(found);
}

TEST(ByteView, RowsAreHexdumpRowsWithTheCursorCells) {
    auto editor = editor_with_text("");
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    // Forty bytes make rows of 16, 16 and 8. From i = 37 the product passes 255 and the byte keeps
    // its low eight bits, so 259 is stored as 3.
    editor.active_document_mut().content = io::ByteContent{bytes};
    auto& pane = pane_of(editor);
    // Byte 25 is on the second row, at position 9 within it.
    pane.byte_caret = 16 + 9;
    auto rows = byte_view_rows(editor, pane, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text.substr(0, 10), "00000000  ");
    EXPECT_FALSE(rows[0].cursor_cells);
    ASSERT_TRUE(rows[1].cursor_cells);
    // Eight offset digits, two spaces, nine bytes of three cells each and the extra gap after the
    // eighth byte: column 38.
    EXPECT_EQ(rows[1].cursor_cells->first, 8u + 2 + 27 + 1);
    // The same byte in the text part: that part starts at column 61, and nine characters come
    // before it, so 70.
    EXPECT_EQ(rows[1].cursor_cells->second, 8u + 48 + 4 + 1 + 9);
    EXPECT_EQ(rows[1].text.substr(rows[1].cursor_cells->first, 2), "AF"); // byte 25 holds 25 × 7
    EXPECT_FALSE(byte_view_rows(editor, pane, false)[1].cursor_cells);
}

} // namespace
} // namespace editor::render
