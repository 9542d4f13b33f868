#include "gui/widgets/grid.hpp"

#include "grid_cells.hpp"
#include "grid_glyphs.hpp"
#include "grid_paint.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace gui {

namespace grid_detail {

int columns_of_row(const GridRow& row) {
    int columns = 0;
    for (const auto& run : row.runs) {
        const int width = std::clamp(run.columns, 1, 2);
        if (run.cluster) {
            if (!run.text.empty())
                columns += width;
            continue;
        }
        std::size_t count = 0;
        for (std::size_t at = 0; at < run.text.size(); ++count)
            next_code_point(run.text, at);
        columns += static_cast<int>(count) * width;
    }
    return columns;
}

bool usable(const CellMetrics& metrics) {
    return std::isfinite(metrics.width) && std::isfinite(metrics.height) && std::isfinite(metrics.font_size) &&
           metrics.width >= 1.0f && metrics.height >= 1.0f && metrics.font_size > 0.0f;
}

// The pixel ratio grids were last drawn at. A layout has no painter: it guesses by this ratio (before the first
// frame, the screens') whose glyphs to have rendered ahead; a wrong guess only renders some glyphs for nothing.
double& drawn_pixel_ratio() {
    static double ratio = 0;
    return ratio;
}

// Where the cached picture sits and what it was painted for; any change repaints every row.
struct Frame {
    CellMetrics metrics;
    double device_pixel_ratio = 1;
    Color foreground;
    Color background;
    int first_row = 0;
    int end_row = 0;
    int x0 = 0; // device pixels from the grid's left edge
    int x1 = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

struct PaintedRow {
    SharedGridRow row;
    RowLayers layers;
    // How it was painted, to be taken again while the glyph cache still holds what the steps draw.
    PaintSteps steps;
    std::uint64_t glyph_generation = 0;
};

// How a grid's rows reach the painter. A picture of the rows in view is kept where the background is not
// opaque, or where more than a few cells are inked (a terminal full of text, long lines of source):
// drawing unchanged rows again from their steps costs about a tenth of a microsecond per inked cell, more
// than copying their pixels (measured: an editor at 1024 × 768 showing 55-character lines took half as
// long again per key). Otherwise no picture is kept (1.5 MB for that editor): unchanged rows are drawn
// again from their steps, at about what copying them cost (indented source of short lines); into the
// painter's pixels in place where it can take them as they are, else a band of rows at a time through
// one small image.
enum class Way { Picture, InPlace, Band };
constexpr int band_bytes = 128 * 1024;
// Inked cells per cell in view from which a grid keeps a picture, and below which it goes back.
constexpr double dense_from = 0.3;
constexpr double sparse_below = 0.2;

std::optional<GridHit> hit_test_rows(int row_count, const std::function<const GridRow&(int)>& row_at,
                                     const CellMetrics& metrics, int columns, QPointF point) {
    if (!usable(metrics) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    if (point.x() < 0 || point.y() < 0)
        return std::nullopt;
    // The cell whose rounded edges hold the point (the estimate is off by one at most).
    const auto locate = [](double at, double size, auto edge) {
        int index = static_cast<int>(std::floor(at / size));
        if (edge(index) > at)
            --index;
        else if (edge(index + 1) <= at)
            ++index;
        return index;
    };
    const int row = locate(point.y(), metrics.height, [&](int r) { return row_edge(metrics, 1.0, r); });
    const int column = locate(point.x(), metrics.width, [&](int c) { return column_edge(metrics, 1.0, c); });
    if (row < 0 || row >= row_count || column < 0 || column >= columns)
        return std::nullopt;

    GridHit hit{row, column, column, 1, std::nullopt, false};
    const RowCells cells = decode_row(row_at(row), column + 1);
    for (const Cell& cell : cells.cells) {
        if (column < cell.column || column >= cell.column + cell.columns)
            continue;
        hit.character_column = cell.column;
        hit.character_columns = cell.columns;
        hit.character = cell.character;
        break;
    }
    const double left = column_edge(metrics, 1.0, hit.character_column);
    const double right = column_edge(metrics, 1.0, hit.character_column + hit.character_columns);
    hit.trailing = point.x() >= (left + right) / 2.0;
    return hit;
}

// Where an opaque grid can draw into the painter's own pixels, as drawing its picture there would put
// them: the painter draws 1:1 onto an image whose pixels take the grid's as they are, at whole pixels, and
// its clip is one rectangle of whole pixels. Anything else is left to Qt, through the band. `at` is where
// the grid's image coordinates start, `width` their columns; lines are the rows' edges.
std::optional<DeviceTarget> in_place_target(QPainter& painter, QPointF at, int width) {
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image)
        return std::nullopt;
    const auto* image = static_cast<const QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const auto whole = [](double value, int& out) {
        const double rounded = std::round(value);
        if (std::abs(value - rounded) > 1e-9 || std::abs(rounded) > 1e7)
            return false;
        out = static_cast<int>(rounded);
        return true;
    };
    int dx = 0, dy = 0, x_shift = 0, y_shift = 0;
    if (!whole(transform.dx(), dx) || !whole(transform.dy(), dy) || !whole(at.x() + dx, x_shift) ||
        !whole(at.y() + dy, y_shift))
        return std::nullopt;
    QRect clip = image->rect();
    if (painter.hasClipping()) {
        const QRectF bounds = painter.clipBoundingRect().translated(dx, dy);
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!whole(bounds.left(), left) || !whole(bounds.top(), top) || !whole(bounds.right(), right) ||
            !whole(bounds.bottom(), bottom))
            return std::nullopt;
        const QRegion region = painter.clipRegion().translated(dx, dy);
        if (region.rectCount() != 1 || region.boundingRect() != QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)))
            return std::nullopt;
        clip &= region.boundingRect();
    }
    clip &= QRect(x_shift, clip.top(), width, clip.height());
    if (clip.isEmpty())
        return std::nullopt;
    return DeviceTarget{const_cast<uchar*>(image->constBits()),
                        image->bytesPerLine(),
                        clip.right() + 1 - x_shift,
                        clip.left() - x_shift,
                        x_shift,
                        y_shift,
                        clip.top() - y_shift,
                        clip.bottom() + 1 - y_shift};
}

// About how many of a row's first `columns` cells show a glyph or a background of their own (spaces with
// nothing behind them are the cells that cost nothing to draw again).
int inked_cells(const GridRow& row, int columns) {
    int cells = 0;
    int inked = 0;
    for (const auto& run : row.runs) {
        if (cells >= columns)
            break;
        const int width = std::clamp(run.columns, 1, 2);
        const bool behind = run.style.background || run.style.inverse;
        if (run.cluster) {
            cells += width;
            inked += width;
            continue;
        }
        for (const char byte : run.text) {
            if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80)
                continue; // a continuation byte: the character was counted at its first byte
            cells += width;
            inked += behind || byte != ' ' ? width : 0;
            if (cells >= columns)
                break;
        }
    }
    return std::min(inked, columns);
}

// Copies lines [from, to) of a row painted into `image` to the device, the row's top at device line `top`.
void copy_row(const QImage& image, int from, int to, const DeviceTarget& device, int top) {
    const int left = std::max(device.left, 0);
    const int right = std::min(device.right, image.width());
    if (left >= right)
        return;
    for (int y = std::max(from, device.top - top + from); y < std::min(to, device.bottom - top + from); ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        auto* target = reinterpret_cast<std::uint32_t*>(
                           device.bits + static_cast<qsizetype>(top + y - from + device.y_shift) * device.stride) +
                       device.x_shift;
        std::copy(source + left, source + right, target + left);
    }
}

struct GridState : WidgetState {
    // Painting caches (kept across frames; the drawing itself is const): the picture of the rows in
    // view, or the image the rows changed are painted into (Way).
    std::optional<Frame> frame;
    QImage picture;
    std::vector<std::optional<PaintedRow>> painted;
    Way way = Way::InPlace;
    bool dense = false;
    std::shared_ptr<GlyphCache> glyphs;
    // Pointer
    bool dragging = false;
    std::optional<GridHit> last_hit;
    int columns = 0;
};

class GridWidget final : public Widget {
  public:
    explicit GridWidget(GridData data) : data_(std::move(data)) {
        columns_ = data_.columns.value_or(0);
        if (!data_.columns)
            for (const auto& row : data_.rows)
                if (row)
                    columns_ = std::max(columns_, columns_of_row(*row));
        columns_ = std::max(columns_, 0);
    }

    Length width() const override { return data_.width.value_or(Length::shrink()); }
    Length height() const override { return data_.height.value_or(Length::shrink()); }
    std::type_index tag() const override { return typeid(GridState); }
    std::shared_ptr<WidgetState> make_state() const override { return std::make_shared<GridState>(); }
    std::optional<Id> id() const override { return data_.id; }

    Node layout(Tree&, const Limits& limits) const override {
        QSizeF natural(0, 0);
        if (usable(data_.metrics)) {
            natural = QSizeF(grid_column_edge(data_.metrics, columns_), grid_row_edge(data_.metrics, row_count()));
            render_glyphs_ahead();
        }
        return Node::leaf(limits.resolve(width(), height(), natural));
    }

    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree&, const Node& node, const Cursor& cursor) const override {
        if (data_.interaction && cursor.is_over(node.bounds))
            return *data_.interaction;
        return CursorShape::None;
    }
    void operate(Tree&, const Node& node, Operation& operation) const override {
        operation.container(data_.id, node.bounds);
    }

  private:
    // The glyphs of a cell size's first frame are rendered on pool threads while the rest of the frame is laid
    // out and drawn.
    void render_glyphs_ahead() const {
        double ratio = drawn_pixel_ratio();
        if (ratio <= 0) {
            const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            if (application == nullptr)
                return;
            ratio = application->devicePixelRatio();
        }
        const GlyphCacheKey key{data_.metrics.font_size, data_.metrics.width, data_.metrics.height, ratio};
        glyph_cache_for(key)->render_ahead(data_.rows);
    }

    std::optional<GridHit> hit(const Node& node, QPointF position) const {
        return hit_test_rows(
            row_count(), [&](int row) -> const GridRow& { return *row_at(row); }, data_.metrics, columns_,
            position - node.bounds.topLeft());
    }

    int row_count() const { return static_cast<int>(data_.rows.size()); }
    const SharedGridRow& row_at(int row) const {
        static const SharedGridRow empty = std::make_shared<const GridRow>();
        if (row < 0 || row >= row_count() || !data_.rows[static_cast<std::size_t>(row)])
            return empty;
        return data_.rows[static_cast<std::size_t>(row)];
    }

    GridData data_;
    int columns_ = 0;
};

void GridWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    if (!usable(data_.metrics))
        return;
    const QRectF visible = context.viewport.intersected(node.bounds);
    if (visible.isEmpty())
        return;
    auto& state = tree.state_as<GridState>();
    QPainter& painter = context.painter;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    drawn_pixel_ratio() = dpr;

    // The picture covers the rows and pixel columns in view.
    const QPointF origin(std::round(node.bounds.left() * dpr) / dpr, std::round(node.bounds.top() * dpr) / dpr);
    const QRectF local = visible.translated(-origin);
    const double cell_height = data_.metrics.height;
    // Rows with at least one device pixel inside the grid's box.
    const double height_pixels = std::round(node.bounds.height() * dpr);
    int total_rows = static_cast<int>(std::ceil(node.bounds.height() / cell_height));
    while (total_rows > 0 && row_edge(data_.metrics, dpr, total_rows - 1) >= height_pixels)
        --total_rows;
    Frame frame{data_.metrics, dpr, data_.foreground, data_.background, 0, 0, 0, 0};
    frame.first_row = std::clamp(static_cast<int>(std::floor(local.top() / cell_height)) - 1, 0, total_rows);
    frame.end_row =
        std::clamp(static_cast<int>(std::ceil(local.bottom() / cell_height)) + 1, frame.first_row, total_rows);
    frame.x0 = std::max(0, static_cast<int>(std::floor(local.left() * dpr)));
    frame.x1 = std::max(frame.x0, static_cast<int>(std::ceil(std::min(local.right(), node.bounds.width()) * dpr)));
    const int top = row_edge(data_.metrics, dpr, frame.first_row);
    const int width = frame.x1 - frame.x0;
    const int height = row_edge(data_.metrics, dpr, frame.end_row) - top;
    if (width <= 0 || height <= 0)
        return;

    GridPaintReport report;
    painter.save();
    painter.setClipRect(visible, Qt::IntersectClip);
    const double left = origin.x() + frame.x0 / dpr;
    const bool opaque = data_.background.a >= 1.0f;
    if (opaque) {
        const int columns_in_view = std::max(1, static_cast<int>(width / (data_.metrics.width * dpr)));
        long long inked = 0;
        for (int row = frame.first_row; row < frame.end_row; ++row)
            inked += inked_cells(*row_at(row), columns_in_view);
        const double share =
            static_cast<double>(inked) / (static_cast<double>(frame.end_row - frame.first_row) * columns_in_view);
        state.dense = share >= (state.dense ? sparse_below : dense_from);
    }
    const auto device =
        opaque && !state.dense ? in_place_target(painter, QPointF(left, origin.y()), width) : std::nullopt;
    const Way way = !opaque || state.dense ? Way::Picture : device ? Way::InPlace : Way::Band;
    // Rows painted into a picture kept no steps, and a picture holds nothing of rows drawn in place.
    if (state.frame != frame || (state.way == Way::Picture) != (way == Way::Picture)) {
        if (way == Way::Picture) {
            const auto format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
            if (state.picture.size() != QSize(width, height) || state.picture.format() != format)
                state.picture = QImage(width, height, format);
        } else {
            state.picture = QImage();
        }
        state.painted.assign(static_cast<std::size_t>(frame.end_row - frame.first_row), std::nullopt);
        state.frame = frame;
        report.full = true;
    }
    state.way = way;
    const GlyphCacheKey key{data_.metrics.font_size, data_.metrics.width, data_.metrics.height, dpr};
    if (!state.glyphs || !(state.glyphs->key() == key))
        state.glyphs = glyph_cache_for(key);

    // Cells right of the picture are never decoded: a very long row costs what the view shows.
    const int decoded_columns =
        std::min(columns_, static_cast<int>(std::ceil(frame.x1 / (data_.metrics.width * dpr))) + 1);
    // Paints one row into `image` with its top at image line `at` (from its kept steps when it is unchanged and
    // `replay` allows, or skipped when it is unchanged and the image still shows it).
    // `device`: the row is drawn in place from its steps, after painting it into `image` when it changed.
    const auto paint = [&](int row, QImage& image, int at, bool replay, const DeviceTarget* device = nullptr) {
        const SharedGridRow& shared = row_at(row);
        const GridRow& content = *shared;
        RowLayers layers = layers_of_row(data_, row, columns_);
        auto& painted = state.painted[static_cast<std::size_t>(row - frame.first_row)];
        const int bottom = at + row_edge(data_.metrics, dpr, row + 1) - row_edge(data_.metrics, dpr, row);
        RowTarget target{&image, -frame.x0, at, bottom, dpr, nullptr};
        if (painted && (painted->row == shared || *painted->row == content) && painted->layers == layers) {
            if (!replay)
                return;
            if (painted->glyph_generation == state.glyphs->generation()) {
                if (device != nullptr)
                    replay_row(painted->steps, *device, row_edge(data_.metrics, dpr, row));
                else
                    replay_row(target, painted->steps);
                return;
            }
        }
        PaintSteps steps;
        if (replay) {
            steps.reserve(painted ? painted->steps.size() : 16);
            target.steps = &steps;
        }
        paint_row(target, data_, content, decode_row(content, decoded_columns), layers, *state.glyphs);
        painted = PaintedRow{shared, std::move(layers), std::move(steps), state.glyphs->generation()};
        report.repainted_rows.push_back(row);
        if (device != nullptr)
            copy_row(image, at, bottom, *device, row_edge(data_.metrics, dpr, row));
    };

    const int row_pixels = static_cast<int>(std::ceil(data_.metrics.height * dpr)) + 1;
    if (way == Way::InPlace) {
        report.in_place = true;
        if (state.picture.width() != width || state.picture.height() < row_pixels)
            state.picture = QImage(width, row_pixels, QImage::Format_RGB32);
        for (int row = frame.first_row; row < frame.end_row; ++row)
            if (row_edge(data_.metrics, dpr, row + 1) > device->top &&
                row_edge(data_.metrics, dpr, row) < device->bottom)
                paint(row, state.picture, 0, true, &*device);
    } else if (way == Way::Band) {
        const int band_rows =
            std::clamp(band_bytes / std::max(1, width * 4 * row_pixels), 1, frame.end_row - frame.first_row);
        if (state.picture.width() != width || state.picture.height() < band_rows * row_pixels)
            state.picture = QImage(width, band_rows * row_pixels, QImage::Format_RGB32);
        for (int first = frame.first_row; first < frame.end_row; first += band_rows) {
            const int end = std::min(first + band_rows, frame.end_row);
            const int band_top = row_edge(data_.metrics, dpr, first);
            for (int row = first; row < end; ++row)
                paint(row, state.picture, row_edge(data_.metrics, dpr, row) - band_top, true);
            // The band's rows as an image of their own, over the same pixels.
            QImage band(state.picture.constBits(), width, row_edge(data_.metrics, dpr, end) - band_top,
                        state.picture.bytesPerLine(), QImage::Format_RGB32);
            band.setDevicePixelRatio(dpr);
            painter.drawImage(QPointF(left, origin.y() + band_top / dpr), band);
        }
    } else {
        state.picture.setDevicePixelRatio(dpr);
        for (int row = frame.first_row; row < frame.end_row; ++row)
            paint(row, state.picture, row_edge(data_.metrics, dpr, row) - top, false);
        painter.drawImage(QPointF(left, origin.y() + top / dpr), state.picture);
    }
    painter.restore();
    if (data_.on_paint)
        data_.on_paint(report);
}

EventStatus GridWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                 Shell& shell) const {
    if (!data_.on_pointer)
        return EventStatus::Ignored;
    auto& state = tree.state_as<GridState>();
    const auto send = [&](GridPointer::Kind kind, MouseButton button, std::optional<GridHit> at, ScrollDelta delta) {
        GridPointer pointer{kind, button, cursor.position ? *cursor.position - node.bounds.topLeft() : QPointF(), at,
                            delta};
        if (auto message = data_.on_pointer(pointer)) {
            shell.publish(std::move(*message));
            return true;
        }
        return false;
    };
    const bool over = cursor.is_over(node.bounds);
    if (const auto* press = event_as<mouse::ButtonPressed>(event)) {
        if (!over)
            return EventStatus::Ignored;
        const auto at = hit(node, *cursor.position);
        if (!at)
            return EventStatus::Ignored;
        state.dragging = true;
        state.last_hit = at;
        return send(GridPointer::Kind::Pressed, press->button, at, {}) ? EventStatus::Captured : EventStatus::Ignored;
    }
    if (const auto* release = event_as<mouse::ButtonReleased>(event)) {
        if (!state.dragging)
            return EventStatus::Ignored;
        state.dragging = false;
        const auto at = cursor.position ? hit(node, *cursor.position) : std::nullopt;
        return send(GridPointer::Kind::Released, release->button, at, {}) ? EventStatus::Captured
                                                                          : EventStatus::Ignored;
    }
    if (event_as<mouse::CursorMoved>(event)) {
        if (!state.dragging && !over) {
            state.last_hit.reset();
            return EventStatus::Ignored;
        }
        // One message per cell (and half cell) the pointer enters, not per pixel.
        const auto at = cursor.position ? hit(node, *cursor.position) : std::nullopt;
        if (at == state.last_hit && at)
            return EventStatus::Ignored;
        state.last_hit = at;
        send(GridPointer::Kind::Moved, MouseButton::Left, at, {});
        return EventStatus::Ignored;
    }
    if (const auto* wheel = event_as<mouse::WheelScrolled>(event)) {
        if (!over)
            return EventStatus::Ignored;
        return send(GridPointer::Kind::Scrolled, MouseButton::Other, hit(node, *cursor.position), wheel->delta)
                   ? EventStatus::Captured
                   : EventStatus::Ignored;
    }
    return EventStatus::Ignored;
}

} // namespace grid_detail

using grid_detail::column_edge;
using grid_detail::row_edge;

float grid_column_edge(const CellMetrics& metrics, int column) {
    return static_cast<float>(column_edge(metrics, 1.0, column));
}

float grid_row_edge(const CellMetrics& metrics, int row) {
    return static_cast<float>(row_edge(metrics, 1.0, row));
}

std::optional<GridHit> grid_hit_test(std::span<const GridRow> rows, const CellMetrics& metrics, int columns,
                                     QPointF point) {
    return grid_detail::hit_test_rows(
        static_cast<int>(rows.size()), [&](int row) -> const GridRow& { return rows[static_cast<std::size_t>(row)]; },
        metrics, columns, point);
}

WidgetPtr make_grid_widget(GridData data) {
    return std::make_shared<grid_detail::GridWidget>(std::move(data));
}

} // namespace gui
