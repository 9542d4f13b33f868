#pragma once

// One pane of a text document: a grid of display rows, each a gutter (line number, comparison
// marker, marks, fold glyph, separator) and the visible columns of the row's text in colour runs,
// with the selection and the caret block. Only the rows on screen are built, and of each row only
// its visible columns.

#include <editor/render/element.hpp>
#include <editor/render/geometry.hpp>

#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace editor::render {

struct TextPaneModel {
    std::vector<DisplayRow> display;
    std::vector<gui::GridRow> rows;
    std::size_t gutter = 0;
    // The caret's cell within the grid (row, column) when the caret block is drawn.
    std::optional<gui::CellPosition> caret;
    // The caret's rectangle relative to the pane, for the input method.
    std::optional<QRectF> ime_caret;
};

TextPaneModel text_pane_model(const app::EditorApp& editor, const app::EditorPane& pane, bool focused);
Element render_text_pane(const app::EditorApp& editor, const app::EditorPane& pane, bool focused);

// The two-character mark column: the sorted letters of a line (or none) on its first segment.
std::string mark_gutter_text(const std::optional<std::string>& letters, std::size_t segment);

} // namespace editor::render
