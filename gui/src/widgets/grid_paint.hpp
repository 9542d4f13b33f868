#pragma once

// Paints one row of cells straight into the grid's cached picture: backgrounds, the selection,
// the caret and the glyph masks, each clipped to its cells.

#include "grid_cells.hpp"
#include "grid_glyphs.hpp"

#include <QImage>

#include <optional>
#include <vector>

namespace gui::grid_detail {

struct SelectedSpan {
    int from = 0; // columns, end exclusive
    int to = 0;
    Color background;
    std::optional<Color> foreground;
    friend bool operator==(const SelectedSpan&, const SelectedSpan&) = default;
};

// What is drawn over a row besides its runs; a row is repainted when this or its runs change.
struct RowLayers {
    std::vector<SelectedSpan> spans;
    std::optional<GridCaret> caret;
    friend bool operator==(const RowLayers&, const RowLayers&) = default;
};

RowLayers layers_of_row(const GridData& data, int row, int columns);

// Pixel edge of a column or row in device pixels from the grid's corner.
int column_edge(const CellMetrics& metrics, double device_pixel_ratio, int column);
int row_edge(const CellMetrics& metrics, double device_pixel_ratio, int row);

struct RowTarget {
    QImage* image = nullptr;
    int x_origin = 0; // image x of the grid's column 0 (negative when the left part is cut off)
    int top = 0;      // image rows of this grid row
    int bottom = 0;
    double device_pixel_ratio = 1;
};

void paint_row(const RowTarget& target, const GridData& data, const GridRow& row, const RowCells& cells,
               const RowLayers& layers, GlyphCache& glyphs);

} // namespace gui::grid_detail
