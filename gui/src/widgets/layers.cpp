/*
 * Puts widgets on top of one another: a stack of layers, a wrapper that keeps the pointer from
 * whatever lies beneath it, a wrapper that places its content at a point, and an anchor that asks
 * for a popup. The stack draws from first to last, so later layers cover earlier ones, and passes
 * events and cursor shape queries from last to first. Before a layer gets the cursor, the layers
 * above it are asked through blocks_pointer whether they cover that point. State tree, layout node
 * and layer are matched by index, so layout has to run on the same layers before the calls that
 * take a node.
 */
#include "gui/widgets/layers.hpp"

#include "single_child.hpp"

#include <algorithm>
#include <cmath>

namespace gui {

Length StackWidget::width() const {
    if (data_.width)
        return *data_.width;
    // Without a width of its own the stack reports that of its first layer, the one that also sets
    // its size in layout.
    return data_.layers.empty() ? Length::shrink() : data_.layers.front()->width();
}

Length StackWidget::height() const {
    if (data_.height)
        return *data_.height;
    return data_.layers.empty() ? Length::shrink() : data_.layers.front()->height();
}

Node StackWidget::layout(Tree& tree, const Limits& limits) const {
    std::vector<Node> nodes;
    // The early return keeps front() and tree.children[0] below from being reached with no layers.
    if (data_.layers.empty())
        return Node::leaf(limits.resolve(width(), height(), QSizeF(0, 0)));
    // Only a fixed side narrows the room of the first layer before it is laid out. Any other kind
    // takes effect afterwards, when the stack's own size is resolved.
    Limits base_limits = limits;
    if (data_.width && data_.width->kind() == Length::Kind::Fixed)
        base_limits = base_limits.with_max_width(limits.resolve_width(*data_.width));
    if (data_.height && data_.height->kind() == Length::Kind::Fixed)
        base_limits = base_limits.with_max_height(limits.resolve_height(*data_.height));
    nodes.push_back(data_.layers.front()->layout(tree.children[0], base_limits));
    // The first layer's measured size serves as the natural size here. The later layers then get
    // the result as their maximum and zero as their minimum, so they fit the stack and never
    // enlarge it.
    const QSizeF size = limits.resolve(width(), height(), nodes.front().bounds.size());
    const Limits layer_limits{QSizeF(0, 0), size, limits.visible};
    for (std::size_t i = 1; i < data_.layers.size(); ++i)
        nodes.push_back(data_.layers[i]->layout(tree.children[i], layer_limits));
    return Node::with_children(size, std::move(nodes));
}

// The cursor as the given layer may see it: unavailable as soon as one higher layer blocks the
// point. With three layers, layer 0 asks 1 and 2, while layer 2 starts the loop at 3, asks nobody
// and keeps the cursor.
Cursor StackWidget::cursor_for(const Tree& tree, const Node& node, std::size_t layer, const Cursor& cursor) const {
    if (!cursor.position)
        return cursor;
    for (std::size_t above = layer + 1; above < data_.layers.size(); ++above) {
        if (data_.layers[above]->blocks_pointer(tree.children[above], node.children[above], *cursor.position))
            return Cursor::unavailable();
    }
    return cursor;
}

void StackWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const Cursor saved = context.cursor;
    for (std::size_t i = 0; i < data_.layers.size(); ++i) {
        // Worked out from the saved cursor, not from context.cursor, which the previous round may
        // have made unavailable for its own layer only.
        context.cursor = cursor_for(tree, node, i, saved);
        data_.layers[i]->draw(tree.children[i], context, node.children[i]);
    }
    // The context belongs to the caller, which goes on drawing with it, so it gets its cursor
    // back.
    context.cursor = saved;
}

EventStatus StackWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                  Shell& shell) const {
    EventStatus status = EventStatus::Ignored;
    const bool pointer_event = std::holds_alternative<mouse::Event>(event);
    // The test comes before the decrement, so the unsigned index never wraps: three layers give 2,
    // 1, 0, and none gives no round.
    for (std::size_t i = data_.layers.size(); i-- > 0;) {
        Cursor layer_cursor = cursor_for(tree, node, i, cursor);
        // Once a layer above took a pointer event, the layers below no longer see the pointer.
        if (pointer_event && status == EventStatus::Captured)
            layer_cursor = Cursor::unavailable();
        // A capture does not end the loop. Lower layers still receive the event, a pointer event
        // without the cursor and any other event with the cursor from cursor_for.
        status =
            merge(status, data_.layers[i]->on_event(tree.children[i], event, node.children[i], layer_cursor, shell));
    }
    return status;
}

CursorShape StackWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    for (std::size_t i = data_.layers.size(); i-- > 0;) {
        const auto shape =
            data_.layers[i]->mouse_interaction(tree.children[i], node.children[i], cursor_for(tree, node, i, cursor));
        // None means the layer has no opinion, so the search goes on downwards; the first other
        // shape wins.
        if (shape != CursorShape::None)
            return shape;
    }
    return CursorShape::None;
}

// One blocking layer is enough, which lets a stack nested in another stack shield the layers below
// it.
bool StackWidget::blocks_pointer(const Tree& tree, const Node& node, QPointF point) const {
    for (std::size_t i = 0; i < data_.layers.size(); ++i)
        if (data_.layers[i]->blocks_pointer(tree.children[i], node.children[i], point))
            return true;
    return false;
}

namespace {

// Takes the size of its content and claims the pointer over all of its bounds, including places
// where the content itself does not react.
class OpaqueWidget final : public Widget {
  public:
    explicit OpaqueWidget(WidgetPtr content) : content_{std::move(content)} {}
    Length width() const override { return content_[0]->width(); }
    Length height() const override { return content_[0]->height(); }
    std::span<const WidgetPtr> children() const override { return content_; }
    Node layout(Tree& tree, const Limits& limits) const override {
        Node child = content_[0]->layout(tree.children[0], limits);
        const QSizeF size = child.bounds.size();
        return Node::with_children(size, single_child(std::move(child)));
    }
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        // This runs before the capture test, so the content's handling is not cut short. Its
        // status is still what counts for events other than the mouse's and for a pointer outside
        // the bounds.
        const auto status = Widget::on_event(tree, event, node, cursor, shell);
        const bool pointer_event = std::holds_alternative<mouse::Event>(event);
        if (pointer_event && cursor.is_over(node.bounds))
            return EventStatus::Captured;
        return status;
    }
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        const auto shape = Widget::mouse_interaction(tree, node, cursor);
        // Idle instead of None ends the search in StackWidget::mouse_interaction; otherwise a
        // layer underneath could set the shape through this one.
        if (shape == CursorShape::None && cursor.is_over(node.bounds))
            return CursorShape::Idle;
        return shape;
    }
    bool blocks_pointer(const Tree&, const Node& node, QPointF point) const override {
        return node.bounds.contains(point);
    }

  private:
    // An array of one, so that children() can return a span over it.
    WidgetPtr content_[1];
};

// Fills the room it is given and moves its content to the wanted point, shifted as needed to stay
// inside.
class PinnedWidget final : public Widget {
  public:
    PinnedWidget(WidgetPtr content, QPointF at) : content_{std::move(content)}, at_(at) {}
    Length width() const override { return Length::fill(); }
    Length height() const override { return Length::fill(); }
    std::span<const WidgetPtr> children() const override { return content_; }
    Node layout(Tree& tree, const Limits& limits) const override {
        const QSizeF size = limits.resolve(width(), height(), QSizeF(0, 0));
        Node child = content_[0]->layout(tree.children[0], Limits{QSizeF(0, 0), size, limits.visible});
        const QSizeF content = child.bounds.size();
        // A point that is no number stands at the corner.
        const auto along = [](double wanted, double room, double extent) {
            // With room 300 and extent 120, a wanted 250 becomes 180 and a wanted -5 becomes 0. If
            // the content is larger than the room, the inner max keeps the upper bound at 0, since
            // std::clamp needs bounds in order. Infinity also ends at 0, not at the far edge.
            return std::isfinite(wanted) ? std::clamp(wanted, 0.0, std::max(0.0, room - extent)) : 0.0;
        };
        child.move_to(
            QPointF(along(at_.x(), size.width(), content.width()), along(at_.y(), size.height(), content.height())));
        return Node::with_children(size, single_child(std::move(child)));
    }

  private:
    WidgetPtr content_[1];
    QPointF at_;
};

// Stands in the layout as its anchor alone; the popup's content is only handed out as an overlay
// request. The state tree therefore has two children but the node just one, which is why the calls
// below address index 0 directly.
class PopupWidget final : public Widget {
  public:
    explicit PopupWidget(PopupData data) : data_(std::move(data)), children_{data_.anchor, data_.content} {}
    Length width() const override { return data_.anchor->width(); }
    Length height() const override { return data_.anchor->height(); }
    std::span<const WidgetPtr> children() const override { return children_; }
    Node layout(Tree& tree, const Limits& limits) const override {
        Node child = data_.anchor->layout(tree.children[0], limits);
        const QSizeF size = child.bounds.size();
        return Node::with_children(size, single_child(std::move(child)));
    }
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        data_.anchor->draw(tree.children[0], context, node.children[0]);
    }
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        return data_.anchor->on_event(tree.children[0], event, node.children[0], cursor, shell);
    }
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        return data_.anchor->mouse_interaction(tree.children[0], node.children[0], cursor);
    }
    void operate(Tree& tree, const Node& node, Operation& operation) const override {
        operation.traverse([&](Operation& op) { data_.anchor->operate(tree.children[0], node.children[0], op); });
    }
    void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const override {
        // The anchor's own requests go in first, so this popup follows those opened from inside
        // the anchor.
        data_.anchor->overlays(tree.children[0], node.children[0], cursor, out);
        OverlayRequest request;
        request.content = data_.content;
        // The content's state lives in this widget's tree as the second child. The request only
        // points at it, so that child must stay in place while the request is in use.
        request.tree = &tree.children[1];
        request.anchor = node.bounds;
        request.placement = data_.placement;
        request.gap = data_.gap;
        request.position = data_.position;
        request.cursor = cursor.position;
        request.snap_within_viewport = data_.snap_within_viewport;
        out.push_back(std::move(request));
    }

  private:
    // Must stay declared before children_, which the constructor fills from data_ after the
    // argument has been moved into it.
    PopupData data_;
    WidgetPtr children_[2];
};

} // namespace

WidgetPtr opaque_widget(WidgetPtr content) {
    return std::make_shared<OpaqueWidget>(std::move(content));
}
WidgetPtr pinned_widget(WidgetPtr content, QPointF at) {
    return std::make_shared<PinnedWidget>(std::move(content), at);
}
WidgetPtr popup_widget(PopupData data) {
    return std::make_shared<PopupWidget>(std::move(data));
}

} // namespace gui
