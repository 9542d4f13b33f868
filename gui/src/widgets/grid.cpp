#include "gui/widgets/grid.hpp"

#include "grid_cells.hpp"
#include "grid_glyphs.hpp"
#include "grid_paint.hpp"

#include <QPaintDevice>
#include <QPainter>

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
};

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

struct GridState : WidgetState {
    // Painting caches (kept across frames; the drawing itself is const).
    std::optional<Frame> frame;
    QImage picture;
    std::vector<std::optional<PaintedRow>> painted;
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
        if (usable(data_.metrics))
            natural = QSizeF(grid_column_edge(data_.metrics, columns_), grid_row_edge(data_.metrics, row_count()));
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
    if (state.frame != frame) {
        const auto format = data_.background.a >= 1.0f ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        if (state.picture.size() != QSize(width, height) || state.picture.format() != format)
            state.picture = QImage(width, height, format);
        state.picture.setDevicePixelRatio(dpr);
        state.painted.assign(static_cast<std::size_t>(frame.end_row - frame.first_row), std::nullopt);
        state.frame = frame;
        report.full = true;
    }
    const GlyphCacheKey key{data_.metrics.font_size, data_.metrics.width, data_.metrics.height, dpr};
    if (!state.glyphs || !(state.glyphs->key() == key))
        state.glyphs = glyph_cache_for(key);

    // Cells right of the picture are never decoded: a very long row costs what the view shows.
    const int decoded_columns =
        std::min(columns_, static_cast<int>(std::ceil(frame.x1 / (data_.metrics.width * dpr))) + 1);
    for (int row = frame.first_row; row < frame.end_row; ++row) {
        const SharedGridRow& shared = row_at(row);
        const GridRow& content = *shared;
        RowLayers layers = layers_of_row(data_, row, columns_);
        auto& painted = state.painted[static_cast<std::size_t>(row - frame.first_row)];
        if (painted && (painted->row == shared || *painted->row == content) && painted->layers == layers)
            continue;
        const RowTarget target{&state.picture, -frame.x0, row_edge(data_.metrics, dpr, row) - top,
                               row_edge(data_.metrics, dpr, row + 1) - top, dpr};
        paint_row(target, data_, content, decode_row(content, decoded_columns), layers, *state.glyphs);
        painted = PaintedRow{shared, std::move(layers)};
        report.repainted_rows.push_back(row);
    }

    painter.save();
    painter.setClipRect(visible, Qt::IntersectClip);
    painter.drawImage(QPointF(origin.x() + frame.x0 / dpr, origin.y() + top / dpr), state.picture);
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
