#include "render_fixtures.hpp"

#include <editor/render/geometry.hpp>

#include <gtest/gtest.h>

namespace editor::render {
namespace {

using testing::editor_with_text;
using testing::pane_of;

TEST(DisplayColumns, TabsRunToTheNextStopOfFour) {
    const std::u32string_view line = U"a\tb";
    EXPECT_EQ(display_column_for(line, 1), 1u);
    EXPECT_EQ(display_column_for(line, 2), 4u);
    EXPECT_EQ(display_column_for(line, 3), 5u);
    EXPECT_EQ(display_column_for(line, 99), 5u);
    EXPECT_EQ(document_column_for_display(line, 2), 1u); // inside the tab
    EXPECT_EQ(document_column_for_display(line, 4), 2u);
    EXPECT_EQ(document_column_for_display(line, 9), 3u); // past the end
    EXPECT_EQ(document_column_for_display(U"", 5), 0u);
    // A tab at column 3 takes one column, at column 4 four.
    EXPECT_EQ(display_column_for(U"abc\tx", 4), 4u);
    EXPECT_EQ(display_column_for(U"abcd\tx", 5), 8u);
}

TEST(DisplayColumns, EveryOtherCharacterTakesOneCell) {
    // Wide, combining, bidi-control and control characters: one cell each, in text order.
    const std::u32string line = U"日本e\u0301\u202Ex\x1b";
    for (std::size_t i = 0; i <= line.size(); ++i) {
        EXPECT_EQ(display_column_for(line, i), i);
        if (i < line.size()) {
            EXPECT_EQ(document_column_for_display(line, i), i);
        }
    }
}

TEST(DisplayColumns, WidthOfAWholeLineCountsCharactersNotBytes) {
    auto editor = editor_with_text("\t日本\tx\n");
    const auto& buffer = editor.active_document().text()->buffer();
    EXPECT_EQ(line_display_width(buffer, 0), 9u);
    EXPECT_EQ(line_chars(buffer, 0, 2), std::u32string(U"\t日"));
    EXPECT_EQ(line_display_width(buffer, 1), 0u);
}

TEST(Gutter, WidthGrowsWithTheDigitsOfTheLineCount) {
    EXPECT_EQ(gutter_cells(0, false), 7u);
    EXPECT_EQ(gutter_cells(9, false), 7u);
    EXPECT_EQ(gutter_cells(9, true), 8u);
    EXPECT_EQ(gutter_cells(10, false), 8u);
    EXPECT_EQ(gutter_cells(1000, false), 10u);
}

TEST(VisibleRows, WrapSplitsLongLinesIntoSegments) {
    // 25 columns at 10 visible columns: three segments.
    auto editor = editor_with_text(std::string(25, 'x') + "\nshort\n\nlast");
    editor.wrap = true;
    const float w = editor.cell_size.first;
    auto& pane = pane_of(editor);
    editor.region_size = std::pair{2 * kPanePadding + w * static_cast<float>(10 + gutter_cells(editor, pane)), 600.0f};
    ASSERT_EQ(visible_columns_for_pane(editor, pane), 10u);
    pane.visible_lines = 10;
    EXPECT_EQ(visible_rows(editor, pane), (std::vector<DisplayRow>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {3, 0}}));
    pane.wrap_row = 2;
    EXPECT_EQ(visible_rows(editor, pane).front(), (DisplayRow{0, 2}));
    pane.wrap_row = 5; // past the line's segments: the next line starts the pane
    EXPECT_EQ(visible_rows(editor, pane).front(), (DisplayRow{1, 0}));
}

TEST(VisibleRows, HiddenLinesAreSkippedAndThePartialRowCounts) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line\n";
    auto editor = editor_with_text(text);
    auto& pane = pane_of(editor);
    pane.visible_lines = 4;
    pane.scroll_line = 3;
    pane.hidden_lines = {{3, 7}};
    EXPECT_EQ(visible_rows(editor, pane), (std::vector<DisplayRow>{{8, 0}, {9, 0}, {10, 0}, {11, 0}}));
    pane.smooth_offset = 0.5f;
    EXPECT_EQ(visible_rows(editor, pane).size(), 5u);
    pane.hidden_lines = {{3, 7}, {10, 30}};
    EXPECT_EQ(visible_rows(editor, pane), (std::vector<DisplayRow>{{8, 0}, {9, 0}}));
}

TEST(HitTest, ClicksMapToTheCharacterUnderThePointer) {
    auto editor = editor_with_text("abc\n\tx\nlast");
    auto& pane = pane_of(editor);
    const auto [w, h] = editor.cell_size;
    const float text_x = kPanePadding + w * 7; // nine lines or fewer: a gutter of 7 cells
    auto at = [&](bool round, float x, float y) { return text_offset_at_point(editor, pane, round, x, y); };
    EXPECT_EQ(at(false, text_x + w * 1.5f, kPanePadding + h * 0.5f), text::CharOffset(1));
    // Round mode: the right part of a cell places the caret after the character.
    EXPECT_EQ(at(true, text_x + w * 0.6f, kPanePadding + h * 0.5f), text::CharOffset(1));
    EXPECT_EQ(at(false, text_x + w * 0.6f, kPanePadding + h * 0.5f), text::CharOffset(0));
    // Inside the tab's cells: the tab; after it the x.
    EXPECT_EQ(at(false, text_x + w * 2.5f, kPanePadding + h * 1.5f), text::CharOffset(4));
    EXPECT_EQ(at(false, text_x + w * 4.5f, kPanePadding + h * 1.5f), text::CharOffset(5));
    // In the gutter: the row's first column; below the last row: the last row.
    EXPECT_EQ(at(false, 3, kPanePadding + h * 1.5f), text::CharOffset(4));
    EXPECT_EQ(at(false, text_x + w * 2.5f, kPanePadding + h * 30), text::CharOffset(9));
    // In the top padding: nothing.
    EXPECT_EQ(at(false, text_x, 3), std::nullopt);
}

TEST(HitTest, SelectionDragsIncludeTheCharacterUnderThePointer) {
    auto editor = editor_with_text("abc");
    auto& pane = pane_of(editor);
    const auto [w, h] = editor.cell_size;
    const float y = kPanePadding + h * 0.5f;
    const float text_x = kPanePadding + w * 7;
    EXPECT_EQ(selection_offset_at_point(editor, pane, text::CharOffset(0), text_x + w * 1.5f, y), text::CharOffset(2));
    EXPECT_EQ(selection_offset_at_point(editor, pane, text::CharOffset(2), text_x + w * 0.5f, y), text::CharOffset(0));
}

TEST(HitTest, HorizontalScrollAndWrapShiftTheFirstColumn) {
    auto editor = editor_with_text(std::string(30, 'a') + "b" + std::string(30, 'c'));
    auto& pane = pane_of(editor);
    const auto [w, h] = editor.cell_size;
    const float text_x = kPanePadding + w * 7;
    pane.scroll_x = 28;
    EXPECT_EQ(text_offset_at_point(editor, pane, false, text_x + w * 2.5f, kPanePadding + 1), text::CharOffset(30));
    pane.scroll_x = 0;
    editor.wrap = true;
    editor.region_size = std::pair{2 * kPanePadding + w * static_cast<float>(10 + 7), 600.0f};
    // Row 3 is the fourth segment: columns 30 to 39.
    EXPECT_EQ(text_offset_at_point(editor, pane, false, text_x + w * 0.5f, kPanePadding + h * 3.5f),
              text::CharOffset(30));
}

TEST(HitTest, ByteViewCellsMapToBytesAndNothingElse) {
    auto editor = editor_with_text("");
    auto& doc = editor.active_document_mut();
    doc.content = io::ByteContent{std::string(20, '\x41')};
    auto& pane = pane_of(editor);
    const auto [w, h] = editor.cell_size;
    ASSERT_EQ(byte_columns_for_pane(editor, pane), 16u);
    auto at_column = [&](std::size_t row, float column) {
        return byte_offset_at_point(editor, pane, kPanePadding + w * column, kPanePadding + h * (row + 0.5f));
    };
    // Address of 8 digits and two spaces: the first byte's hex cell is at column 10.
    EXPECT_EQ(at_column(0, 10.5f), 0u);
    EXPECT_EQ(at_column(0, 2.5f), std::nullopt);
    EXPECT_EQ(at_column(1, 10.5f + 3 * 3), 19u);
    EXPECT_EQ(at_column(1, 10.5f + 3 * 4), std::nullopt); // byte 20 does not exist
    EXPECT_EQ(at_column(2, 10.5f), std::nullopt);
}

} // namespace
} // namespace editor::render
