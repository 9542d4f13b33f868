/*
 * Paints one grid row into 32-bit premultiplied pixels, back to front: base colour, cell
 * backgrounds, selection spans, block caret, glyphs with underlines, then a bar or underline
 * caret. Drawing goes through a painter that clips to its limits and can record each step with
 * lines counted from the row's top, so a replay can repeat the row at another height without
 * resolving styles or looking up glyphs. Recorded steps point at masks and tiles held by the glyph
 * cache, so they are usable only while the cache still holds those. Glyphs over a single colour
 * become cached tiles that are copied; the others are blended in place.
 */
#include "grid_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace gui::grid_detail {

using Pixel = std::uint32_t;

// Colour channels are rounded to bytes first and then scaled by alpha, so none can exceed alpha,
// which over() relies on. Red 1.0 at alpha 0.5 gives 255 and 128, stored as (255 * 128 + 127) /
// 255 = 128.
Pixel premultiplied(const Color& color) {
    const auto channel = [](float v) { return static_cast<Pixel>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const Pixel a = channel(color.a);
    const auto times_alpha = [&](float v) { return (channel(v) * a + 127) / 255; };
    return (a << 24) | (times_alpha(color.r) << 16) | (times_alpha(color.g) << 8) | times_alpha(color.b);
}

// Each byte of x times a / 255 (the usual two-channels-at-once trick).
inline Pixel byte_mul(Pixel x, Pixel a) {
    // Two channels sit 16 bits apart, and a product of at most 255 * 255 = 65025 plus the rounding
    // terms still fits in 16 bits, so neither carries into the other. A byte of 200 with a = 128
    // gives 25600, then (25600 + 100 + 128) >> 8 = 100.
    Pixel t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Both colours must be premultiplied. The plain addition cannot carry between bytes because a
// source channel is at most alpha and the scaled destination at most 255 - alpha.
inline Pixel over(Pixel source, Pixel destination) {
    return source + byte_mul(destination, 255u - (source >> 24));
}

// Draws into an image's pixels inside columns [left, width) and lines [top_limit, bottom_limit); the
// image's pixel (x, y) is at bits' (x + x_shift, y + y_shift).
struct Painter {
    uchar* bits;
    qsizetype stride;
    int width;
    // Where the steps taken go, their lines counted from `steps_top`.
    PaintSteps* steps = nullptr;
    // Subtracted from the lines of recorded steps; the drawing itself does not use it.
    int steps_top = 0;
    int left = 0;
    // By default lines are not clipped, so whoever leaves these limits alone must draw only on
    // lines that exist in the buffer.
    int top_limit = std::numeric_limits<int>::min();
    int bottom_limit = std::numeric_limits<int>::max();
    int x_shift = 0;
    int y_shift = 0;

    Pixel* line(int y) const {
        return reinterpret_cast<Pixel*>(bits + static_cast<qsizetype>(y + y_shift) * stride) + x_shift;
    }

    // Stores the source pointer and not the pixels behind it; the mask or tile has to outlive the
    // steps.
    void keep(PaintStep::Kind kind, int x0, int x1, int y0, int y1, Pixel colour, const void* source) const {
        if (steps != nullptr)
            steps->push_back({kind, colour, x0, x1, y0 - steps_top, y1 - steps_top, source});
    }

    // Fills image columns [x0, x1) of rows [y0, y1), blending a colour that is not opaque.
    void fill(int x0, int x1, int y0, int y1, Pixel colour) const {
        // Recorded before clipping, so a replay with other limits clips the full rectangle for
        // itself.
        keep(PaintStep::Kind::Fill, x0, x1, y0, y1, colour, nullptr);
        x0 = std::max(x0, left);
        x1 = std::min(x1, width);
        y0 = std::max(y0, top_limit);
        y1 = std::min(y1, bottom_limit);
        if (x0 >= x1 || y0 >= y1)
            return;
        const Pixel alpha = colour >> 24;
        if (alpha == 255u) {
            for (int y = y0; y < y1; ++y)
                std::fill(line(y) + x0, line(y) + x1, colour);
            return;
        }
        if (alpha == 0)
            return;
        // What lies under a see-through fill is whole cells of a few colours: each run of one colour is
        // blended once and filled.
        Pixel below = line(y0)[x0];
        // Starts the one-entry memo with the first pixel. It carries over from line to line, so a
        // rectangle over one colour is blended just once.
        Pixel blended = over(colour, below);
        for (int y = y0; y < y1; ++y) {
            Pixel* row = line(y);
            for (int x = x0; x < x1;) {
                if (row[x] != below) {
                    below = row[x];
                    blended = over(colour, below);
                }
                const int from = x;
                // The run's end is found before anything is written, so the comparison sees only
                // original pixels. A line A A A B B is blended as two runs, one for A and one for
                // B.
                while (x < x1 && row[x] == below)
                    ++x;
                std::fill(row + from, row + x, blended);
            }
        }
    }

    // Blends a glyph's coverage in `colour`, clipped to the cell box [x0, x1) × [y0, y1).
    void glyph(const GlyphMask& mask, int x0, int x1, int y0, int y1, Pixel colour) const {
        if (mask.empty())
            return;
        keep(PaintStep::Kind::Glyph, x0, x1, y0, y1, colour, &mask);
        // The mask may reach outside its cell, and whatever does is cut off. With x0 = 10 and
        // mask.left = -1, drawing starts at 10 and the coverage pointer below skips 10 - 10 + 1 =
        // 1 mask column.
        const int from = std::max({x0 + mask.left, x0, left});
        const int right = std::min({x0 + mask.left + mask.width, x1, width});
        const int top = std::max({y0 + mask.top, y0, top_limit});
        const int bottom = std::min({y0 + mask.top + mask.height, y1, bottom_limit});
        const bool opaque = (colour >> 24) == 255u;
        for (int y = top; y < bottom; ++y) {
            Pixel* row = line(y);
            const std::uint8_t* coverage = mask.alpha.data() +
                                           static_cast<std::ptrdiff_t>(y - y0 - mask.top) * mask.width +
                                           (from - x0 - mask.left);
            for (int x = from; x < right; ++x) {
                const Pixel a = coverage[x - from];
                if (a == 0)
                    continue;
                if (a == 255 && opaque) {
                    row[x] = colour;
                } else {
                    // Scaling all four bytes by the coverage, alpha included, keeps the colour
                    // premultiplied for over().
                    row[x] = over(byte_mul(colour, a), row[x]);
                }
            }
        }
    }

    // Copies a w × h tile to image column x0, row y0.
    void copy(const Pixel* tile, int x0, int w, int y0, int h) const {
        // A tile crossing a limit is copied line by line over the part inside; its own lines stay
        // w pixels apart however much is cut.
        if (x0 < left || x0 + w > width || y0 < top_limit || y0 + h > bottom_limit) {
            const int from = std::max(x0, left);
            const int to = std::min(x0 + w, width);
            for (int y = std::max(y0, top_limit); y < std::min(y0 + h, bottom_limit); ++y)
                if (from < to)
                    std::copy(tile + static_cast<std::ptrdiff_t>(y - y0) * w + (from - x0),
                              tile + static_cast<std::ptrdiff_t>(y - y0) * w + (to - x0), line(y) + from);
            return;
        }
        // Cells are a few pixels wide: fixed-size copies stay inline where a call per line would not.
        for (int y = 0; y < h; ++y) {
            const Pixel* from = tile + static_cast<std::ptrdiff_t>(y) * w;
            Pixel* to = line(y0 + y) + x0;
            int x = 0;
            // A width of 9 takes two blocks of four and one single pixel.
            for (; x + 4 <= w; x += 4)
                std::memcpy(to + x, from + x, 4 * sizeof(Pixel));
            for (; x < w; ++x)
                to[x] = from[x];
        }
    }
};

// Every layer below a glyph covers whole cells, so a one-column cell is one colour when its glyph
// is drawn; a composed tile then replaces blending. Cells cut by the picture's edge, and wide
// cells whose halves differ, are blended directly.
void draw_glyph(const Painter& painter, GlyphCache& glyphs, const GlyphMask& mask, int x0, int x1, int top, int bottom,
                Pixel foreground) {
    if (mask.empty())
        return;
    const int w = x1 - x0;
    const int h = bottom - top;
    // Reads the colour already painted under the cell, so the layers below must be finished before
    // its glyph is drawn. Since they span the row's full height, the first and last pixels of the
    // top line are enough to tell whether a one- or two-column cell has a single colour.
    const Pixel background = painter.line(top)[std::max(x0, painter.left)];
    if (x0 < painter.left || x1 > painter.width || w <= 0 || h <= 0 || painter.line(top)[x1 - 1] != background) {
        painter.glyph(mask, x0, x1, top, bottom, foreground);
        return;
    }
    // Position is not part of the key, so equal cells anywhere share a tile. The size is, because
    // rounding gives columns of one grid different pixel widths.
    const TileKey key{&mask, foreground, background, w, h};
    const std::vector<Pixel>* tile = glyphs.tile(key);
    if (!tile) {
        std::vector<Pixel> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background);
        // The composer has no step list, so blending into the tile is not recorded as drawing on
        // the row.
        const Painter composer{reinterpret_cast<uchar*>(pixels.data()), static_cast<qsizetype>(w) * 4, w};
        composer.glyph(mask, 0, w, 0, h, foreground);
        tile = &glyphs.store_tile(key, std::move(pixels));
    }
    // Recorded here because copy() records nothing itself.
    painter.keep(PaintStep::Kind::Tile, x0, x1, top, bottom, 0, tile->data());
    painter.copy(tile->data(), x0, w, top, h);
}

// Colours ready to paint for one run; without a background the row's base colour shows through.
struct RunColours {
    Pixel foreground;
    std::optional<Pixel> background;
    Face face;
    bool underline;
};

// The result has one entry per run in the same order, so a cell's run index works for both.
std::vector<RunColours> resolve_runs(const GridData& data, const GridRow& row) {
    std::vector<RunColours> out;
    out.reserve(row.runs.size());
    for (const auto& run : row.runs) {
        Color foreground = run.style.foreground.value_or(data.foreground);
        std::optional<Color> background = run.style.background;
        if (run.style.inverse) {
            // Inverse text with no background of its own is written in the grid's background
            // colour, and its former foreground becomes a background that does get filled.
            const Color swapped = background.value_or(data.background);
            background = foreground;
            foreground = swapped;
        }
        out.push_back({premultiplied(foreground),
                       background ? std::optional<Pixel>(premultiplied(*background)) : std::nullopt, face_of(run.style),
                       run.style.underline});
    }
    return out;
}

// Rounded half up; columns and rows are never negative.
int column_edge(const CellMetrics& metrics, double device_pixel_ratio, int column) {
    // Edges are rounded, not widths, so neighbouring cells share an edge with no gap or overlap.
    // At 8.4 pixels per column and ratio 1 the edges are 0, 8, 17, 25, 34, making cells 8 or 9
    // wide.
    return static_cast<int>(static_cast<double>(std::max(column, 0)) * metrics.width * device_pixel_ratio + 0.5);
}

int row_edge(const CellMetrics& metrics, double device_pixel_ratio, int row) {
    return static_cast<int>(static_cast<double>(std::max(row, 0)) * metrics.height * device_pixel_ratio + 0.5);
}

// Reduces the selections and caret to what touches this row, as half-open column spans.
RowLayers layers_of_row(const GridData& data, int row, int columns) {
    RowLayers layers;
    for (const auto& selection : data.selections) {
        CellPosition start = selection.start;
        CellPosition end = selection.end;
        int from = 0;
        int to = 0;
        if (selection.block) {
            // A block's corners may come in any order. From row 5, column 8 to row 2, column 3,
            // each of rows 2 to 5 gets columns [3, 8).
            if (row < std::min(start.row, end.row) || row > std::max(start.row, end.row))
                continue;
            from = std::min(start.column, end.column);
            to = std::max(start.column, end.column);
        } else {
            if (end < start)
                std::swap(start, end);
            if (row < start.row || row > end.row)
                continue;
            // With 80 columns, a selection from row 2, column 5 to row 4, column 3 gives [5, 80),
            // [0, 80) and [0, 3).
            from = row == start.row ? start.column : 0;
            to = row == end.row ? end.column : columns;
        }
        from = std::max(from, 0);
        to = std::min(to, columns);
        // Drops spans left empty, such as the last row of a selection ending at column 0.
        if (from < to)
            layers.spans.push_back({from, to, selection.background, selection.foreground});
    }
    if (data.caret && data.caret->cell.row == row)
        layers.caret = data.caret;
    return layers;
}

void paint_row(const RowTarget& target, const GridData& data, const GridRow& row, const RowCells& cells,
               const RowLayers& layers, GlyphCache& glyphs) {
    QImage& image = *target.image;
    // Lines are not clipped here, so the target's top and bottom must lie inside the image.
    const Painter painter{image.bits(), image.bytesPerLine(), image.width(), target.steps, target.top};
    const double dpr = target.device_pixel_ratio;
    const auto x_of = [&](int column) { return target.x_origin + column_edge(data.metrics, dpr, column); };
    const int top = target.top;
    const int bottom = target.bottom;

    // A row's tint over an opaque background is one colour, filled once.
    Pixel base = premultiplied(data.background);
    if (row.background && (base >> 24) == 255u)
        base = over(premultiplied(*row.background), base);
    // A see-through background blends with what the image already holds, and the tint is then
    // blended over it as a second fill.
    painter.fill(0, image.width(), top, bottom, base);
    if (row.background && (premultiplied(data.background) >> 24) != 255u)
        painter.fill(0, image.width(), top, bottom, premultiplied(*row.background));
    const std::vector<RunColours> runs = resolve_runs(data, row);
    // Backgrounds get a pass of their own because selection spans and the block caret must cover
    // them yet stay beneath the glyphs.
    for (const Cell& cell : cells.cells) {
        const auto& background = runs[cell.run].background;
        if (background)
            painter.fill(x_of(cell.column), x_of(cell.column + cell.columns), top, bottom, *background);
    }
    for (const auto& span : layers.spans)
        painter.fill(x_of(span.from), x_of(span.to), top, bottom, premultiplied(span.background));

    // The caret covers the whole character under it, both halves of a wide one.
    std::optional<std::pair<int, int>> caret_columns;
    if (layers.caret) {
        const int column = layers.caret->cell.column;
        caret_columns = std::pair(column, column + 1);
        for (const Cell& cell : cells.cells) {
            // A caret on column 7 of a wide character at column 6 becomes [6, 8). Where no cell
            // matches, the caret keeps its single column.
            if (column >= cell.column && column < cell.column + cell.columns) {
                caret_columns = std::pair(cell.column, cell.column + cell.columns);
                break;
            }
        }
        if (layers.caret->shape == CaretShape::Block)
            painter.fill(x_of(caret_columns->first), x_of(caret_columns->second), top, bottom,
                         premultiplied(layers.caret->color));
    }

    const Pixel caret_text = layers.caret ? premultiplied(layers.caret->text_color.value_or(data.background)) : 0;
    for (const Cell& cell : cells.cells) {
        const RunColours& colours = runs[cell.run];
        Pixel foreground = colours.foreground;
        // The last span with a foreground wins, and only the cell's first column is tested, so a
        // wide character takes the colour of its left half's selection. A block caret's text
        // colour then overrides both.
        for (const auto& span : layers.spans)
            if (span.foreground && cell.column >= span.from && cell.column < span.to)
                foreground = premultiplied(*span.foreground);
        if (caret_columns && layers.caret->shape == CaretShape::Block && cell.column == caret_columns->first)
            foreground = caret_text;
        const int x0 = x_of(cell.column);
        const int x1 = x_of(cell.column + cell.columns);
        // Cluster numbers start at 1; zero means the cell holds a single character.
        const GlyphMask& mask = cell.cluster
                                    ? glyphs.cluster(cells.clusters[cell.cluster - 1], colours.face, cell.columns)
                                    : glyphs.single(cell.code, colours.face, cell.columns);
        draw_glyph(painter, glyphs, mask, x0, x1, top, bottom, foreground);
        if (colours.underline) {
            // Keeps the line inside the row: with top 0, bottom 18, offset 17 and thickness 2 it
            // starts at 16.
            const int y = std::min(top + glyphs.underline_top(), bottom - glyphs.underline_thickness());
            painter.fill(x0, x1, y, y + glyphs.underline_thickness(), foreground);
        }
    }

    // Drawn after the glyphs so that thin carets stay visible over them.
    if (layers.caret && layers.caret->shape != CaretShape::Block) {
        const Pixel colour = premultiplied(layers.caret->color);
        // About two logical pixels: 2 at ratio 1, 3 at 1.5, and never below one device pixel.
        const int thickness = std::max(1, static_cast<int>(std::lround(2 * dpr)));
        const int x0 = x_of(caret_columns->first);
        if (layers.caret->shape == CaretShape::Bar) {
            painter.fill(x0, x0 + thickness, top, bottom, colour);
        } else {
            painter.fill(x0, x_of(caret_columns->second), bottom - thickness, bottom, colour);
        }
    }
}

// Only the target's image, top and bottom matter here, since recorded columns already include the
// x origin they were painted with.
void replay_row(const RowTarget& target, const PaintSteps& steps) {
    QImage& image = *target.image;
    replay_row(steps, {image.bits(), image.bytesPerLine(), image.width(), 0, 0, 0, target.top, target.bottom},
               target.top);
}

void replay_row(const PaintSteps& steps, const DeviceTarget& device, int top) {
    Painter painter{device.bits, device.stride, device.right};
    painter.left = device.left;
    painter.top_limit = device.top;
    painter.bottom_limit = device.bottom;
    painter.x_shift = device.x_shift;
    painter.y_shift = device.y_shift;
    // Steps must run in recorded order: glyphs and see-through fills blend with what earlier steps
    // left, while tiles overwrite it with a background already composed in.
    for (const PaintStep& step : steps) {
        switch (step.kind) {
        case PaintStep::Kind::Fill:
            painter.fill(step.x0, step.x1, top + step.y0, top + step.y1, step.colour);
            break;
        case PaintStep::Kind::Glyph:
            painter.glyph(*static_cast<const GlyphMask*>(step.source), step.x0, step.x1, top + step.y0, top + step.y1,
                          step.colour);
            break;
        case PaintStep::Kind::Tile:
            painter.copy(static_cast<const Pixel*>(step.source), step.x0, step.x1 - step.x0, top + step.y0,
                         step.y1 - step.y0);
            break;
        }
    }
}

} // namespace gui::grid_detail
