/*
 * Draws a scrolling list of equally high rows while building widgets only for the rows in view and
 * a few around them. Its state holds the scroll position and a map from row index to built row. A
 * new view clears the built widgets but keeps their trees; layout then clamps the position, drops
 * rows out of range, builds missing ones and records which rows its child nodes stand for.
 * Drawing, events, operations and overlays walk that recorded range, so they depend on a layout
 * having run first. Input and outside operations move the position, which the next layout turns
 * into rows.
 */
#include "gui/widgets/virtual_list.hpp"

#include <utility>

#include "gui/clip_report.hpp"
#include "gui/log.hpp"
#include "gui/widgets/container.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace gui {
namespace {

// Used where the list is offered unbounded room (inside a column with no height of its own).
constexpr double unbounded_list_height = 400.0;

struct BuiltRow {
    WidgetPtr widget; // null once a new view brought a new builder: built again when shown
    // Outlives the widget: a rebuilt widget is diffed against this tree, which is how a row keeps
    // its state from one view to the next.
    Tree tree;
};

// One object serves as widget state and as the target of scroll, focus and row operations. Those
// reach it without the widget, so the count and row height are copied in here by diff.
struct VirtualListState final : WidgetState, ScrollTarget, FocusTarget, RowTarget {
    double row_height = 20.0;
    RowIndex count = 0;
    double position = 0.0; // pixels from the top of row 0
    // Height given by the last layout; the scroll limits and page size are worked out from it, and
    // it is 0 until then.
    double viewport = 0.0;
    bool focused = false;
    bool dragging = false;
    // Distance from the thumb's top edge to the pointer when the drag began, so the thumb keeps
    // its place under the pointer.
    double grab = 0.0;
    std::map<RowIndex, BuiltRow> rows;
    // Child node k shows row first + k. With 20 px rows scrolled well down, first may be 40, and
    // child 3 is then row 43.
    RowIndex first = 0; // the row of the layout's first child node
    RowIndex shown = 0; // how many rows the layout placed

    double content() const { return static_cast<double>(count) * row_height; }
    // Zero when the content is shorter than the viewport, which also keeps the bounds given to
    // clamp in order.
    double max_position() const { return std::max(0.0, content() - viewport); }
    void clamp() { position = std::clamp(position, 0.0, max_position()); }

    QPointF offset() const override { return {0.0, position}; }
    void scroll_to(AbsoluteOffset to) override {
        if (to.y)
            position = *to.y;
        clamp();
    }
    // Takes a fraction of the scroll range: 0 is the top and 1 the last full viewport. The
    // fraction is clamped first, so the result is already in range.
    void snap_to(RelativeOffset to) override {
        if (to.y)
            position = std::clamp(*to.y, 0.0f, 1.0f) * max_position();
    }
    void scroll_by(QPointF delta) override {
        position += delta.y();
        clamp();
    }
    bool is_focused() const override { return focused; }
    void focus() override { focused = true; }
    void unfocus() override { focused = false; }
    // Scrolls by the least that brings the whole row into view, and not at all if it is there
    // already. With 20 px rows, a 100 px viewport and position 0, row 7 spans 140 to 160, so the
    // position becomes 60. A row outside the list changes nothing and returns false.
    bool reveal_row(RowIndex row) override {
        if (row < 0 || row >= count)
            return false;
        const double top = static_cast<double>(row) * row_height;
        if (top < position)
            position = top;
        else if (top + row_height > position + viewport)
            position = top + row_height - viewport;
        clamp();
        return true;
    }
    RowIndex row_count() const override { return count; }
    // One row less than fits, so a page step keeps a row of context: a 100 px viewport of 20 px
    // rows pages by 4. It is at least 1, so paging moves even in a very low viewport.
    RowIndex rows_per_page() const { return std::max<RowIndex>(1, static_cast<RowIndex>(viewport / row_height) - 1); }
};

// Looks for the list by id as the operation visits each scrollable, and logs a line when the id or
// the row can't be found.
class ScrollToRow final : public Operation {
  public:
    ScrollToRow(Id id, RowIndex row) : id_(std::move(id)), row_(row) {}
    void scrollable(const std::optional<Id>& id, const QRectF&, const QRectF&, QPointF, ScrollTarget& target) override {
        // A scrollable without an id never matches, and after the first match the rest are passed
        // over.
        if (id != id_ || found_)
            return;
        // An ordinary scrollable with the same id is not a RowTarget; it is skipped without
        // setting found_, so the search goes on.
        auto* rows = dynamic_cast<RowTarget*>(&target);
        if (rows == nullptr)
            return;
        found_ = true;
        if (!rows->reveal_row(row_))
            log_line("row " + std::to_string(row_) + " is outside the list " + id_.to_string() + " of " +
                     std::to_string(rows->row_count()) + " rows; it was not shown");
    }
    OperationOutcome finish() override {
        if (!found_)
            log_line("no virtual list has the id " + id_.to_string() + "; nothing was scrolled");
        return {};
    }

  private:
    Id id_;
    RowIndex row_;
    bool found_ = false;
};

} // namespace

// Both rectangles are set or both are empty, so callers test rail alone before they read thumb.
struct VirtualListWidget::Bar {
    std::optional<QRectF> rail, thumb;
};

std::type_index VirtualListWidget::tag() const {
    return typeid(VirtualListState);
}
std::shared_ptr<WidgetState> VirtualListWidget::make_state() const {
    return std::make_shared<VirtualListState>();
}

void VirtualListWidget::diff(Tree& tree, DiffContext&) const {
    // Rows are matched when they are laid out; a new view's builder builds the shown rows again,
    // each keeping its widget state.
    auto& state = tree.state_as<VirtualListState>();
    for (auto& [index, row] : state.rows)
        row.widget = nullptr;
    state.count = data_.count;
    state.row_height = data_.row_height;
    // Rows past a shortened list's end are dropped with their state, so they start afresh if the
    // list grows again. The position may now be too large; layout clamps it.
    for (auto it = state.rows.lower_bound(state.count); it != state.rows.end();)
        it = state.rows.erase(it);
}

Node VirtualListWidget::layout(Tree& tree, const Limits& limits) const {
    auto& state = tree.state_as<VirtualListState>();
    const double width = limits.resolve_width(data_.width);
    double height = limits.resolve_height(data_.height);
    // Takes the content's height up to the fixed limit: 10 rows of 20 px get 200, while 100 rows
    // get 400 and scroll.
    if (!std::isfinite(height))
        height = std::min(state.content(), unbounded_list_height);
    const QSizeF size = limits.resolve(data_.width, data_.height, QSizeF(std::isfinite(width) ? width : 0.0, height));
    // The viewport has to be set before the clamp, which reads it, and the clamp has to come
    // before the row range is derived from the position.
    state.viewport = size.height();
    state.clamp();

    // The half pixel keeps rounding from bringing up a bar. scrollbar() tests with the same
    // margin, so the width taken from the rows here matches the bar drawn there.
    const bool bar = state.content() > state.viewport + 0.5;
    const double row_width = std::max(0.0, size.width() - (bar ? data_.scrollbar_width : 0.0f));
    const double h = state.row_height;
    const RowIndex first =
        std::max<RowIndex>(0, static_cast<RowIndex>(std::floor(state.position / h)) - data_.overscan);
    // The range is inclusive. At position 50 with a 100 px viewport, 20 px rows and an overscan of
    // 2, first is 2 - 2 = 0 and last is 8 + 2 - 1 = 9. An empty list gives last = -1, so the loop
    // below doesn't run.
    const RowIndex last = std::min<RowIndex>(
        state.count - 1, static_cast<RowIndex>(std::ceil((state.position + state.viewport) / h)) + data_.overscan - 1);

    // Rows that scrolled away drop their state; the map holds only what is shown.
    for (auto it = state.rows.begin(); it != state.rows.end();) {
        it = (it->first < first || it->first > last) ? state.rows.erase(it) : std::next(it);
    }
    std::vector<Node> children;
    children.reserve(static_cast<std::size_t>(std::max<RowIndex>(0, last - first + 1)));
    const Limits row_limits{QSizeF(row_width, h), QSizeF(row_width, h), std::nullopt};
    for (RowIndex index = first; index <= last; ++index) {
        // Inserts an empty entry for a row that has just come into range; its null widget then has
        // it built below, like a row cleared by diff.
        BuiltRow& row = state.rows[index];
        if (!row.widget) {
            row.widget = data_.row(index);
            DiffContext rows_context({});
            diff_tree(row.tree, *row.widget, rows_context);
        }
        Node node = row.widget->layout(row.tree, row_limits);
        // Placed relative to the list's top, so a row partly scrolled out gets a negative offset:
        // row 2 at position 50 with 20 px rows sits at -10.
        node.move_to(QPointF(0.0, static_cast<double>(index) * h - state.position));
        children.push_back(std::move(node));
    }
    state.first = first;
    state.shown = static_cast<RowIndex>(children.size());
    return Node::with_children(size, std::move(children));
}

VirtualListWidget::Bar VirtualListWidget::scrollbar(const Tree& tree, const Node& node) const {
    const auto& state = tree.state_as<VirtualListState>();
    Bar bar;
    const QRectF b = node.bounds;
    if (state.content() <= b.height() + 0.5)
        return bar;
    const double w = data_.scrollbar_width;
    const QRectF rail(b.right() - w, b.top(), w, b.height());
    // The thumb's share of the rail equals the viewport's share of the content, but at least 20 px
    // so it can still be grabbed, and never longer than the rail.
    const double length = std::min(rail.height(), std::max(20.0, rail.height() * b.height() / state.content()));
    const double range = state.max_position();
    // Maps the scroll range onto the rail left free by the thumb. For 1000 px of content in a 100
    // px viewport the thumb is 20 px, and position 450 of 900 puts it at 0.5 * 80 = 40. The drag
    // code in on_event inverts this.
    const double at = range > 0 ? state.position / range * (rail.height() - length) : 0.0;
    bar.rail = rail;
    bar.thumb = QRectF(rail.left(), rail.top() + at, w, length);
    return bar;
}

void VirtualListWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<VirtualListState>();
    const Bar bar = scrollbar(tree, node);
    ScrollableStatus status;
    // Tested before hovering, since a drag goes on when the pointer strays outside the list.
    if (state.dragging) {
        status = {ScrollableStatus::Kind::Dragged, ScrollbarAxis::Vertical};
    } else if (context.cursor.is_over(node.bounds)) {
        status = {ScrollableStatus::Kind::Hovered, bar.rail && context.cursor.is_over(*bar.rail)
                                                       ? std::optional(ScrollbarAxis::Vertical)
                                                       : std::nullopt};
    }
    const ScrollableStyle style = data_.style ? data_.style(status) : default_scrollable_style(status);
    QPainter& painter = context.painter;
    draw_box(painter, node.bounds, style.container.background, style.container.border, style.container.shadow);
    painter.save();
    // Overscan rows and rows cut by an edge reach past the list's bounds.
    painter.setClipRect(node.bounds, Qt::IntersectClip);
    const Cursor saved = context.cursor;
    const std::optional<QRectF> saved_whole = context.whole_area;
    context.whole_area = whole_area_in_scroll(saved_whole, node.bounds, false, true);
    // Hides the pointer from the rows while it is over the bar, so none draws itself as hovered;
    // it is restored after the loop.
    if (bar.rail && context.cursor.is_over(*bar.rail))
        context.cursor = Cursor::unavailable();
    for (RowIndex k = 0; k < state.shown && k < static_cast<RowIndex>(node.children.size()); ++k) {
        const RowIndex index = state.first + k;
        const auto found = state.rows.find(index);
        if (found == state.rows.end() || !found->second.widget)
            continue;
        const Node& child = node.children[static_cast<std::size_t>(k)];
        if (!child.bounds.intersects(context.viewport))
            continue;
        if (data_.selected == index)
            painter.fillRect(child.bounds, data_.selection.to_qcolor());
        found->second.widget->draw(found->second.tree, context, child);
    }
    context.cursor = saved;
    context.whole_area = saved_whole;
    painter.restore();
    if (bar.rail) {
        draw_box(painter, *bar.rail, style.vertical_rail.background, style.vertical_rail.border, {});
        draw_box(painter, *bar.thumb, style.vertical_rail.scroller, style.vertical_rail.scroller_border, {});
    }
}

EventStatus VirtualListWidget::keyboard(Tree& tree, const keyboard::KeyPressed& key, Shell& shell) const {
    auto& state = tree.state_as<VirtualListState>();
    if (state.count == 0)
        return EventStatus::Ignored;
    const RowIndex page = state.rows_per_page();
    // The selection comes from the view and may lie outside the current count; it then counts as
    // none.
    const bool selected = data_.selected && *data_.selected >= 0 && *data_.selected < state.count;
    // Without a selection the keys start from the rows in view.
    const RowIndex from = selected ? *data_.selected : static_cast<RowIndex>(state.position / state.row_height);
    RowIndex to = from;
    // Without a selection an arrow picks the topmost row in view itself: at position 50 with 20 px
    // rows that is row 2.
    if (key.key.is_named(NamedKey::ArrowDown))
        to = selected ? from + 1 : from;
    else if (key.key.is_named(NamedKey::ArrowUp))
        to = selected ? from - 1 : from;
    else if (key.key.is_named(NamedKey::PageDown))
        to = from + page;
    else if (key.key.is_named(NamedKey::PageUp))
        to = from - page;
    else if (key.key.is_named(NamedKey::Home))
        to = 0;
    else if (key.key.is_named(NamedKey::End))
        to = state.count - 1;
    else
        return EventStatus::Ignored;
    to = std::clamp<RowIndex>(to, 0, state.count - 1);
    if (data_.on_select) {
        state.reveal_row(to);
        // At either end the row is still revealed, but an unchanged selection sends no message.
        // The list never changes the selection itself; it waits for a view that carries the new
        // one.
        if (!selected || to != from)
            shell.publish(data_.on_select(to));
    } else {
        // A list without selection pages its view.
        state.position = static_cast<double>(to) * state.row_height;
        state.clamp();
    }
    shell.request_redraw();
    return EventStatus::Captured;
}

EventStatus VirtualListWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                        Shell& shell) const {
    auto& state = tree.state_as<VirtualListState>();
    const double before = state.position;
    // Every exit after this point goes through here, so a position changed on any path asks for a
    // redraw.
    auto finish = [&](EventStatus status) {
        if (state.position != before)
            shell.request_redraw();
        return status;
    };
    const Bar bar = scrollbar(tree, node);

    // During a drag, pointer moves and the release are taken before the rows see them, wherever
    // the pointer is. Other events carry on below.
    if (state.dragging) {
        if (const auto* moved = event_as<mouse::CursorMoved>(event)) {
            const double travel = bar.rail ? bar.rail->height() - bar.thumb->height() : 0.0;
            if (travel > 0)
                state.position = (moved->position.y() - bar.rail->top() - state.grab) / travel * state.max_position();
            state.clamp();
            return finish(EventStatus::Captured);
        }
        if (event_as<mouse::ButtonReleased>(event) || event_as<mouse::CursorLeft>(event)) {
            state.dragging = false;
            shell.request_redraw();
            return finish(EventStatus::Captured);
        }
    }

    const bool over_bar = bar.rail && cursor.is_over(*bar.rail);
    // Rows still receive the event when the pointer is off them or over the bar, but with no
    // usable cursor.
    const Cursor rows_cursor = cursor.is_over(node.bounds) && !over_bar ? cursor : Cursor::unavailable();
    EventStatus inner = EventStatus::Ignored;
    for (RowIndex k = 0; k < state.shown && k < static_cast<RowIndex>(node.children.size()); ++k) {
        auto found = state.rows.find(state.first + k);
        if (found == state.rows.end() || !found->second.widget)
            continue;
        inner = merge(inner,
                      found->second.widget->on_event(found->second.tree, event,
                                                     node.children[static_cast<std::size_t>(k)], rows_cursor, shell));
    }
    // A row's own control comes first: a press it captures neither selects the row nor focuses the
    // list.
    if (inner == EventStatus::Captured)
        return finish(inner);

    if (const auto* wheel = event_as<mouse::WheelScrolled>(event); wheel && cursor.is_over(node.bounds)) {
        const float unit = wheel->delta.unit == ScrollDelta::Unit::Lines ? pixels_per_line : 1.0f;
        state.position -= wheel->delta.y * unit;
        state.clamp();
        // A wheel turn that can't move the list any further is reported as ignored, leaving it to
        // whatever holds the list.
        return finish(state.position != before ? EventStatus::Captured : EventStatus::Ignored);
    }
    if (const auto* press = event_as<mouse::ButtonPressed>(event); press && press->button == MouseButton::Left) {
        if (!cursor.is_over(node.bounds)) {
            if (state.focused) {
                state.focused = false;
                shell.request_redraw();
            }
            return finish(EventStatus::Ignored);
        }
        const QPointF p = *cursor.position;
        if (over_bar) {
            const QRectF thumb = *bar.thumb;
            // A press on the thumb keeps its offset; one elsewhere on the rail centres the thumb
            // on the pointer. With a 100 px rail, a 20 px thumb and a range of 900, a press at 50
            // gives grab 10 and position 40 / 80 * 900 = 450.
            state.grab = thumb.contains(p) ? p.y() - thumb.top() : thumb.height() / 2.0;
            state.dragging = true;
            const double travel = bar.rail->height() - thumb.height();
            if (!thumb.contains(p) && travel > 0)
                state.position = (p.y() - bar.rail->top() - state.grab) / travel * state.max_position();
            state.clamp();
            return finish(EventStatus::Captured);
        }
        state.focused = true;
        // The inverse of the placement in layout: a press 30 px below the top at position 50 is at
        // 80 in the content, which is row 4 at 20 px each.
        const RowIndex row =
            static_cast<RowIndex>(std::floor((p.y() - node.bounds.top() + state.position) / state.row_height));
        // A press in the empty space below the last row still focuses the list but selects
        // nothing.
        if (row >= 0 && row < state.count && data_.on_select)
            shell.publish(data_.on_select(row));
        shell.request_redraw();
        return finish(EventStatus::Captured);
    }
    if (const auto* key = event_as<keyboard::KeyPressed>(event); key && state.focused)
        return finish(keyboard(tree, *key, shell));
    return finish(EventStatus::Ignored);
}

CursorShape VirtualListWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    const auto& state = tree.state_as<VirtualListState>();
    if (state.dragging)
        return CursorShape::Idle;
    if (!cursor.is_over(node.bounds))
        return CursorShape::None;
    for (RowIndex k = 0; k < state.shown && k < static_cast<RowIndex>(node.children.size()); ++k) {
        const Node& child = node.children[static_cast<std::size_t>(k)];
        if (!cursor.is_over(child.bounds))
            continue;
        auto found = state.rows.find(state.first + k);
        if (found == state.rows.end() || !found->second.widget)
            continue;
        return found->second.widget->mouse_interaction(found->second.tree, child, cursor);
    }
    return CursorShape::None;
}

void VirtualListWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    auto& state = tree.state_as<VirtualListState>();
    // The whole content's rectangle, including unbuilt rows, shifted up by the position so that it
    // shares coordinates with the bounds.
    const QRectF content(node.bounds.left(), node.bounds.top() - state.position, node.bounds.width(), state.content());
    operation.scrollable(data_.id, node.bounds, content, QPointF(0.0, state.position), state);
    operation.focusable(data_.id, node.bounds, state);
    // Operations reach just the rows placed by the last layout, so a widget in a row far out of
    // view can't be found until the list scrolls there.
    operation.traverse([&](Operation& op) {
        for (RowIndex k = 0; k < state.shown && k < static_cast<RowIndex>(node.children.size()); ++k) {
            auto found = state.rows.find(state.first + k);
            if (found == state.rows.end() || !found->second.widget)
                continue;
            found->second.widget->operate(found->second.tree, node.children[static_cast<std::size_t>(k)], op);
        }
    });
}

void VirtualListWidget::overlays(Tree& tree, const Node& node, const Cursor& cursor,
                                 std::vector<OverlayRequest>& out) const {
    auto& state = tree.state_as<VirtualListState>();
    for (RowIndex k = 0; k < state.shown && k < static_cast<RowIndex>(node.children.size()); ++k) {
        auto found = state.rows.find(state.first + k);
        if (found == state.rows.end() || !found->second.widget)
            continue;
        found->second.widget->overlays(found->second.tree, node.children[static_cast<std::size_t>(k)], cursor, out);
    }
}

Action scroll_to_row(Id id, RowIndex row) {
    return operate(std::make_shared<ScrollToRow>(std::move(id), row));
}

} // namespace gui
