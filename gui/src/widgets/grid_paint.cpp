#include "grid_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace gui::grid_detail {

using Pixel = std::uint32_t;

Pixel premultiplied(const Color& color) {
    const auto channel = [](float v) { return static_cast<Pixel>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const Pixel a = channel(color.a);
    const auto times_alpha = [&](float v) { return (channel(v) * a + 127) / 255; };
    return (a << 24) | (times_alpha(color.r) << 16) | (times_alpha(color.g) << 8) | times_alpha(color.b);
}

// Each byte of x times a / 255 (the usual two-channels-at-once trick).
inline Pixel byte_mul(Pixel x, Pixel a) {
    Pixel t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

inline Pixel over(Pixel source, Pixel destination) {
    return source + byte_mul(destination, 255u - (source >> 24));
}

struct Painter {
    uchar* bits;
    qsizetype stride;
    int width;

    Pixel* line(int y) const { return reinterpret_cast<Pixel*>(bits + static_cast<qsizetype>(y) * stride); }

    // Fills image columns [x0, x1) of rows [y0, y1), blending a colour that is not opaque.
    void fill(int x0, int x1, int y0, int y1, Pixel colour) const {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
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
        Pixel blended = over(colour, below);
        for (int y = y0; y < y1; ++y) {
            Pixel* row = line(y);
            for (int x = x0; x < x1;) {
                if (row[x] != below) {
                    below = row[x];
                    blended = over(colour, below);
                }
                const int from = x;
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
        const int left = std::max({x0 + mask.left, x0, 0});
        const int right = std::min({x0 + mask.left + mask.width, x1, width});
        const int top = std::max(y0 + mask.top, y0);
        const int bottom = std::min(y0 + mask.top + mask.height, y1);
        const bool opaque = (colour >> 24) == 255u;
        for (int y = top; y < bottom; ++y) {
            Pixel* row = line(y);
            const std::uint8_t* coverage = mask.alpha.data() +
                                           static_cast<std::ptrdiff_t>(y - y0 - mask.top) * mask.width +
                                           (left - x0 - mask.left);
            for (int x = left; x < right; ++x) {
                const Pixel a = coverage[x - left];
                if (a == 0)
                    continue;
                if (a == 255 && opaque) {
                    row[x] = colour;
                } else {
                    row[x] = over(byte_mul(colour, a), row[x]);
                }
            }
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
    const Pixel background = painter.line(top)[std::max(x0, 0)];
    if (x0 < 0 || x1 > painter.width || w <= 0 || h <= 0 || painter.line(top)[x1 - 1] != background) {
        painter.glyph(mask, x0, x1, top, bottom, foreground);
        return;
    }
    const TileKey key{&mask, foreground, background, w, h};
    const std::vector<Pixel>* tile = glyphs.tile(key);
    if (!tile) {
        std::vector<Pixel> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background);
        const Painter composer{reinterpret_cast<uchar*>(pixels.data()), static_cast<qsizetype>(w) * 4, w};
        composer.glyph(mask, 0, w, 0, h, foreground);
        tile = &glyphs.store_tile(key, std::move(pixels));
    }
    // Cells are a few pixels wide: fixed-size copies stay inline where a call per line would not.
    for (int y = 0; y < h; ++y) {
        const Pixel* from = tile->data() + static_cast<std::ptrdiff_t>(y) * w;
        Pixel* to = painter.line(top + y) + x0;
        int x = 0;
        for (; x + 4 <= w; x += 4)
            std::memcpy(to + x, from + x, 4 * sizeof(Pixel));
        for (; x < w; ++x)
            to[x] = from[x];
    }
}

struct RunColours {
    Pixel foreground;
    std::optional<Pixel> background;
    Face face;
    bool underline;
};

Face face_of(const CellStyle& style) {
    if (style.bold && style.italic)
        return Face::BoldItalic;
    if (style.bold)
        return Face::Bold;
    if (style.italic)
        return Face::Italic;
    return Face::Regular;
}

std::vector<RunColours> resolve_runs(const GridData& data, const GridRow& row) {
    std::vector<RunColours> out;
    out.reserve(row.runs.size());
    for (const auto& run : row.runs) {
        Color foreground = run.style.foreground.value_or(data.foreground);
        std::optional<Color> background = run.style.background;
        if (run.style.inverse) {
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
    return static_cast<int>(static_cast<double>(std::max(column, 0)) * metrics.width * device_pixel_ratio + 0.5);
}

int row_edge(const CellMetrics& metrics, double device_pixel_ratio, int row) {
    return static_cast<int>(static_cast<double>(std::max(row, 0)) * metrics.height * device_pixel_ratio + 0.5);
}

RowLayers layers_of_row(const GridData& data, int row, int columns) {
    RowLayers layers;
    for (const auto& selection : data.selections) {
        CellPosition start = selection.start;
        CellPosition end = selection.end;
        int from = 0;
        int to = 0;
        if (selection.block) {
            if (row < std::min(start.row, end.row) || row > std::max(start.row, end.row))
                continue;
            from = std::min(start.column, end.column);
            to = std::max(start.column, end.column);
        } else {
            if (end < start)
                std::swap(start, end);
            if (row < start.row || row > end.row)
                continue;
            from = row == start.row ? start.column : 0;
            to = row == end.row ? end.column : columns;
        }
        from = std::max(from, 0);
        to = std::min(to, columns);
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
    const Painter painter{image.bits(), image.bytesPerLine(), image.width()};
    const double dpr = target.device_pixel_ratio;
    const auto x_of = [&](int column) { return target.x_origin + column_edge(data.metrics, dpr, column); };
    const int top = target.top;
    const int bottom = target.bottom;

    // A row's tint over an opaque background is one colour, filled once.
    Pixel base = premultiplied(data.background);
    if (row.background && (base >> 24) == 255u)
        base = over(premultiplied(*row.background), base);
    painter.fill(0, image.width(), top, bottom, base);
    if (row.background && (premultiplied(data.background) >> 24) != 255u)
        painter.fill(0, image.width(), top, bottom, premultiplied(*row.background));
    const std::vector<RunColours> runs = resolve_runs(data, row);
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
        for (const auto& span : layers.spans)
            if (span.foreground && cell.column >= span.from && cell.column < span.to)
                foreground = premultiplied(*span.foreground);
        if (caret_columns && layers.caret->shape == CaretShape::Block && cell.column == caret_columns->first)
            foreground = caret_text;
        const int x0 = x_of(cell.column);
        const int x1 = x_of(cell.column + cell.columns);
        const GlyphMask& mask = cell.cluster
                                    ? glyphs.cluster(cells.clusters[cell.cluster - 1], colours.face, cell.columns)
                                    : glyphs.single(cell.code, colours.face, cell.columns);
        draw_glyph(painter, glyphs, mask, x0, x1, top, bottom, foreground);
        if (colours.underline) {
            const int y = std::min(top + glyphs.underline_top(), bottom - glyphs.underline_thickness());
            painter.fill(x0, x1, y, y + glyphs.underline_thickness(), foreground);
        }
    }

    if (layers.caret && layers.caret->shape != CaretShape::Block) {
        const Pixel colour = premultiplied(layers.caret->color);
        const int thickness = std::max(1, static_cast<int>(std::lround(2 * dpr)));
        const int x0 = x_of(caret_columns->first);
        if (layers.caret->shape == CaretShape::Bar) {
            painter.fill(x0, x0 + thickness, top, bottom, colour);
        } else {
            painter.fill(x0, x_of(caret_columns->second), bottom - thickness, bottom, colour);
        }
    }
}

} // namespace gui::grid_detail
