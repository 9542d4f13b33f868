#pragma once

// Paints one row of cells into an image: backgrounds, the selection, the caret and the glyph masks,
// each clipped to its cells. The steps a paint took can be kept and taken again over another image:
// the same steps give the same pixels, without decoding, colouring or looking glyphs up again.

#include "grid_cells.hpp"
#include "grid_glyphs.hpp"

#include <QImage>

#include <cstdint>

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

// One pixel operation of a row's paint, its lines counted from the row's top.
struct PaintStep {
    enum class Kind : std::uint8_t { Fill, Glyph, Tile };
    Kind kind = Kind::Fill;
    std::uint32_t colour = 0; // Fill and Glyph: premultiplied ARGB
    int x0 = 0;               // image columns [x0, x1), row lines [y0, y1)
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
    const void* source = nullptr; // Glyph: its GlyphMask; Tile: its pixels; both held by the glyph cache
};
using PaintSteps = std::vector<PaintStep>;

struct RowTarget {
    QImage* image = nullptr;
    int x_origin = 0; // image x of the grid's column 0 (negative when the left part is cut off)
    int top = 0;      // image rows of this grid row
    int bottom = 0;
    double device_pixel_ratio = 1;
    PaintSteps* steps = nullptr; // when set, the paint's steps are appended to it
};

void paint_row(const RowTarget& target, const GridData& data, const GridRow& row, const RowCells& cells,
               const RowLayers& layers, GlyphCache& glyphs);
// Takes a row's kept steps again at the target's top; the glyph cache that made them must not have
// forgotten a glyph or tile since (GlyphCache::generation).
void replay_row(const RowTarget& target, const PaintSteps& steps);

// Pixels drawn into in place: image columns [left, right) and lines [top, bottom) of the grid's
// image coordinates, whose (x, y) is the pixel (x + x_shift, y + y_shift) of `bits`.
struct DeviceTarget {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    int right = 0;
    int left = 0;
    int x_shift = 0;
    int y_shift = 0;
    int top = 0;
    int bottom = 0;
};
// The kept steps of a row whose top is at line `top`, drawn only inside the target's box.
void replay_row(const PaintSteps& steps, const DeviceTarget& device, int top);

} // namespace gui::grid_detail
