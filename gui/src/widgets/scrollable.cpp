/*
 * Shows a window onto content that may be larger than its box, moved by wheel, by dragging a
 * thumb, by pressing a rail or by operations. Layout measures the content with no limit along the
 * scrolling axes and stores viewport and content sizes in ScrollableState; bar geometry, drawing
 * and event handling all work from these and the offset. Content keeps its own unscrolled
 * coordinates, so the offset is added to cursor and viewport on the way in, and subtracted from
 * painting and overlay anchors on the way out.
 */
#include "gui/widgets/scrollable.hpp"

#include "gui/clip_report.hpp"

#include <utility>

#include "single_child.hpp"

#include "gui/widgets/container.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

// Doubles as the ScrollTarget handed to operations, so they move the same offset that events and
// drawing use.
struct ScrollableState final : WidgetState, ScrollTarget {
    // Distance from the content's top left to the viewport's; clamp() keeps it between zero and
    // max_offset() on both axes.
    QPointF position{0, 0};
    QSizeF viewport{0, 0};
    QSizeF content{0, 0};
    std::optional<ScrollbarAxis> dragging;
    double grab = 0.0; // pointer distance from the thumb's start when the drag began
    std::optional<ScrollbarAxis> hovered;
    // The offset last seen by the event handler. It starts at a value no clamped offset can have,
    // so it differs from the first real one.
    QPointF reported{-1, -1};

    // Content 1000 high in a viewport 400 high can scroll by 600; content smaller than the
    // viewport gives 0 rather than a negative limit, which std::clamp needs.
    QPointF max_offset() const {
        return {std::max(0.0, content.width() - viewport.width()), std::max(0.0, content.height() - viewport.height())};
    }
    void clamp() {
        const QPointF limit = max_offset();
        position = QPointF(std::clamp(position.x(), 0.0, limit.x()), std::clamp(position.y(), 0.0, limit.y()));
    }
    QPointF offset() const override { return position; }
    // An axis left unset keeps its offset.
    void scroll_to(AbsoluteOffset to) override {
        if (to.x)
            position.setX(*to.x);
        if (to.y)
            position.setY(*to.y);
        clamp();
    }
    // Takes fractions of the scrollable range: 0.5 with a range of 600 gives 300. Bounding the
    // fraction already bounds the result, so no clamp() follows.
    void snap_to(RelativeOffset to) override {
        const QPointF limit = max_offset();
        if (to.x)
            position.setX(std::clamp(*to.x, 0.0f, 1.0f) * limit.x());
        if (to.y)
            position.setY(std::clamp(*to.y, 0.0f, 1.0f) * limit.y());
    }
    void scroll_by(QPointF delta) override {
        position += delta;
        clamp();
    }
};

} // namespace

// An axis with nothing to scroll reports 0, which also avoids dividing by zero.
RelativeOffset Viewport::relative() const {
    const double range_x = content.width() - bounds.width();
    const double range_y = content.height() - bounds.height();
    return {range_x > 0 ? static_cast<float>(offset.x() / range_x) : 0.0f,
            range_y > 0 ? static_cast<float>(offset.y() / range_y) : 0.0f};
}

ScrollableStyle default_scrollable_style(ScrollableStatus status) {
    ScrollableStyle style;
    const Color resting = Color::rgb8(128, 128, 128, 0.45f);
    const Color active = Color::rgb8(100, 100, 100, 0.8f);
    auto thumb = [&](ScrollbarAxis axis) {
        // Only the axis named in the status is highlighted; hovering over the content names none,
        // so both thumbs stay at rest.
        if (status.kind != ScrollableStatus::Kind::Active && status.axis == axis)
            return active;
        return resting;
    };
    style.vertical_rail.scroller = thumb(ScrollbarAxis::Vertical);
    style.horizontal_rail.scroller = thumb(ScrollbarAxis::Horizontal);
    return style;
}

std::type_index ScrollableWidget::tag() const {
    return typeid(ScrollableState);
}
std::shared_ptr<WidgetState> ScrollableWidget::make_state() const {
    return std::make_shared<ScrollableState>();
}

Node ScrollableWidget::layout(Tree& tree, const Limits& limits) const {
    auto& state = tree.state_as<ScrollableState>();
    const bool vertical = data_.direction != ScrollDirection::Horizontal;
    const bool horizontal = data_.direction != ScrollDirection::Vertical;
    const double view_w = limits.resolve_width(data_.width);
    const double view_h = limits.resolve_height(data_.height);

    Limits content_limits;
    // A scrolling axis is unbounded so the content takes its natural length; the other is held to
    // the viewport, so text can wrap there.
    content_limits.max = QSizeF(horizontal ? unbounded : view_w, vertical ? unbounded : view_h);
    // When both sides are known before the content is laid out, it can be told which part will
    // show. The clamp here still works with the content size of the previous layout.
    if (std::isfinite(view_w) && std::isfinite(view_h)) {
        state.viewport = QSizeF(view_w, view_h);
        state.clamp();
        content_limits.visible = QRectF(state.position, state.viewport);
    }
    Node content = data_.content->layout(tree.children[0], content_limits);
    const QSizeF size = limits.resolve(data_.width, data_.height, content.bounds.size());
    state.viewport = size;
    state.content = content.bounds.size();
    // The content may have shrunk: at offset 600 in a viewport of 400, going from 1000 to 700 high
    // brings the offset back to 300.
    state.clamp();
    return Node::with_children(size, single_child(std::move(content)));
}

// Rail and thumb of an axis are set together or not at all, so callers test one and dereference
// the other.
struct ScrollableWidget::Bars {
    std::optional<QRectF> vertical_rail, vertical_thumb, horizontal_rail, horizontal_thumb;
};

ScrollableWidget::Bars ScrollableWidget::scrollbars(const Tree& tree, const Node& node) const {
    const auto& state = tree.state_as<ScrollableState>();
    const QRectF b = node.bounds;
    const double w = data_.scrollbar_width;
    Bars bars;
    // The half pixel of tolerance keeps rounding from bringing up a bar for content that fits.
    const bool show_v = data_.direction != ScrollDirection::Horizontal && state.content.height() > b.height() + 0.5;
    const bool show_h = data_.direction != ScrollDirection::Vertical && state.content.width() > b.width() + 0.5;
    if (show_v) {
        // With both bars showing, each rail stops one bar width short, leaving the corner free so
        // they do not overlap.
        const QRectF rail(b.right() - w, b.top(), w, b.height() - (show_h ? w : 0));
        // The thumb takes the same share of the rail as the viewport does of the content. A rail
        // and view of 400 over content of 1000 give a thumb of 160, leaving 240 to travel; offset
        // 300 of 600 then puts it 120 down.
        const double length =
            std::max<double>(data_.scroller_min_length, rail.height() * b.height() / state.content.height());
        const double range = state.content.height() - b.height();
        const double position = range > 0 ? state.position.y() / range * (rail.height() - length) : 0;
        bars.vertical_rail = rail;
        bars.vertical_thumb = QRectF(rail.left(), rail.top() + position, w, std::min(length, rail.height()));
    }
    if (show_h) {
        const QRectF rail(b.left(), b.bottom() - w, b.width() - (show_v ? w : 0), w);
        const double length =
            std::max<double>(data_.scroller_min_length, rail.width() * b.width() / state.content.width());
        const double range = state.content.width() - b.width();
        const double position = range > 0 ? state.position.x() / range * (rail.width() - length) : 0;
        bars.horizontal_rail = rail;
        bars.horizontal_thumb = QRectF(rail.left() + position, rail.top(), std::min(length, rail.width()), w);
    }
    return bars;
}

// The pointer as the content should see it. It is withheld outside the box, over a rail and during
// a drag, so content under a bar neither hovers nor reacts to it. Elsewhere the offset is added:
// 10 below the top at offset 300 is 310 in the content.
Cursor ScrollableWidget::content_cursor(const Tree& tree, const Node& node, const Cursor& cursor) const {
    const auto& state = tree.state_as<ScrollableState>();
    if (!cursor.is_over(node.bounds) || state.dragging)
        return Cursor::unavailable();
    const Bars bars = scrollbars(tree, node);
    if ((bars.vertical_rail && cursor.is_over(*bars.vertical_rail)) ||
        (bars.horizontal_rail && cursor.is_over(*bars.horizontal_rail)))
        return Cursor::unavailable();
    return cursor.translated(state.position);
}

void ScrollableWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<ScrollableState>();
    const Bars bars = scrollbars(tree, node);
    ScrollableStatus status;
    if (state.dragging) {
        status = {ScrollableStatus::Kind::Dragged, state.dragging};
    } else if (context.cursor.is_over(node.bounds)) {
        // Stays empty over the content itself: hovered, but on neither bar.
        std::optional<ScrollbarAxis> axis;
        if (bars.vertical_rail && context.cursor.is_over(*bars.vertical_rail))
            axis = ScrollbarAxis::Vertical;
        if (bars.horizontal_rail && context.cursor.is_over(*bars.horizontal_rail))
            axis = ScrollbarAxis::Horizontal;
        status = {ScrollableStatus::Kind::Hovered, axis};
    }
    const ScrollableStyle style = data_.style(status);
    draw_box(context.painter, node.bounds, style.container.background, style.container.border, style.container.shadow);

    QPainter& painter = context.painter;
    painter.save();
    // The clip must be set before the translation, because node.bounds is in outer coordinates.
    painter.setClipRect(node.bounds, Qt::IntersectClip);
    painter.translate(-state.position);
    const Cursor saved_cursor = context.cursor;
    const QRectF saved_viewport = context.viewport;
    context.cursor = content_cursor(tree, node, saved_cursor);
    // Moves the visible part into content coordinates, so that a view spanning 0 to 400 at offset
    // 300 becomes 300 to 700. Unshifted, it would describe the wrong part of the content.
    context.viewport = saved_viewport.intersected(node.bounds).translated(state.position);
    const std::optional<QRectF> saved_whole = context.whole_area;
    context.whole_area = whole_area_in_scroll(saved_whole, node.bounds, data_.direction != ScrollDirection::Vertical,
                                              data_.direction != ScrollDirection::Horizontal);
    if (context.whole_area)
        context.whole_area->translate(state.position);
    {
        // The block limits the segment's lifetime to the drawing of the content.
        const ClipPathSegment segment(data_.id ? "scrollable " + data_.id->to_string() : std::string("scrollable"));
        data_.content->draw(tree.children[0], context, node.children[0]);
    }
    // The context is shared with whatever is drawn next, so each field changed for the content is
    // put back.
    context.whole_area = saved_whole;
    context.cursor = saved_cursor;
    context.viewport = saved_viewport;
    painter.restore();

    // Bars are drawn after the painter is restored, so they lie over the content and do not scroll
    // with it.
    auto draw_bar = [&](const std::optional<QRectF>& rail, const std::optional<QRectF>& thumb, const Rail& look) {
        if (!rail)
            return;
        draw_box(painter, *rail, look.background, look.border, {});
        draw_box(painter, *thumb, look.scroller, look.scroller_border, {});
    };
    draw_bar(bars.vertical_rail, bars.vertical_thumb, style.vertical_rail);
    draw_bar(bars.horizontal_rail, bars.horizontal_thumb, style.horizontal_rail);
}

// Order matters: a running drag comes first, then the content, and only what it leaves is used for
// wheel, rail presses and bar hover.
EventStatus ScrollableWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                       Shell& shell) const {
    auto& state = tree.state_as<ScrollableState>();
    const QPointF before = state.position;
    // Exits go through here, so a changed offset leads to a redraw and at most one message per
    // event. An offset changed between events, by an operation for instance, is recorded as
    // reported without a message.
    auto finish = [&](EventStatus status) {
        if (state.position != before)
            shell.request_redraw();
        if (data_.on_scroll && state.position != state.reported) {
            state.reported = state.position;
            if (state.position != before)
                shell.publish(data_.on_scroll(Viewport{state.position, state.viewport, state.content}));
        }
        return status;
    };
    const Bars bars = scrollbars(tree, node);

    // A thumb drag owns the pointer until the button is released.
    if (state.dragging) {
        if (const auto* moved = event_as<mouse::CursorMoved>(event)) {
            if (*state.dragging == ScrollbarAxis::Vertical && bars.vertical_thumb) {
                // Reverses the mapping in scrollbars(): with a rail of 400, a thumb of 160 and a
                // grab of 20, a pointer 140 down the rail puts the thumb at 120 of 240, which is
                // offset 300 of 600. Without travel the division is skipped.
                const double travel = bars.vertical_rail->height() - bars.vertical_thumb->height();
                const double start = moved->position.y() - bars.vertical_rail->top() - state.grab;
                if (travel > 0)
                    state.position.setY(start / travel * (state.content.height() - state.viewport.height()));
            } else if (*state.dragging == ScrollbarAxis::Horizontal && bars.horizontal_thumb) {
                const double travel = bars.horizontal_rail->width() - bars.horizontal_thumb->width();
                const double start = moved->position.x() - bars.horizontal_rail->left() - state.grab;
                if (travel > 0)
                    state.position.setX(start / travel * (state.content.width() - state.viewport.width()));
            }
            // The pointer may run past the rail's ends during a drag; the offset stops at its
            // limits.
            state.clamp();
            return finish(EventStatus::Captured);
        }
        if (event_as<mouse::ButtonReleased>(event) || event_as<mouse::CursorLeft>(event)) {
            state.dragging.reset();
            shell.request_redraw();
            return finish(EventStatus::Captured);
        }
    }

    // Going first lets a nested scroll area use the wheel before this one. Events a drag did not
    // consume also arrive here, with the cursor withheld.
    const EventStatus inner =
        data_.content->on_event(tree.children[0], event, node.children[0], content_cursor(tree, node, cursor), shell);
    if (inner == EventStatus::Captured)
        return finish(inner);

    if (const auto* wheel = event_as<mouse::WheelScrolled>(event); wheel && cursor.is_over(node.bounds)) {
        const float unit = wheel->delta.unit == ScrollDelta::Unit::Lines ? pixels_per_line : 1.0f;
        double dx = wheel->delta.x * unit;
        double dy = wheel->delta.y * unit;
        // In an area that scrolls only sideways, a plain vertical wheel moves it horizontally.
        if (data_.direction == ScrollDirection::Horizontal && dx == 0)
            std::swap(dx, dy);
        // Positive deltas move back towards the start, hence the subtraction.
        state.position -= QPointF(dx, dy);
        state.clamp();
        // At the end of the range nothing moves and the event stays Ignored, so an outer scroll
        // area can take over.
        return finish(state.position != before ? EventStatus::Captured : EventStatus::Ignored);
    }
    if (const auto* press = event_as<mouse::ButtonPressed>(event);
        press && press->button == MouseButton::Left && cursor.position) {
        const QPointF p = *cursor.position;
        if (bars.vertical_rail && bars.vertical_rail->contains(p)) {
            const QRectF thumb = *bars.vertical_thumb;
            // On the thumb, the grabbed point stays under the pointer. Elsewhere on the rail, half
            // the thumb's length is used, which centres it there: a press at 200 with a thumb of
            // 160 puts its start at 120.
            state.grab = thumb.contains(p) ? p.y() - thumb.top() : thumb.height() / 2.0;
            state.dragging = ScrollbarAxis::Vertical;
            const double travel = bars.vertical_rail->height() - thumb.height();
            // Only a press beside the thumb jumps; one on it must not move the content until the
            // pointer does. Either way the drag has begun.
            if (!thumb.contains(p) && travel > 0)
                state.position.setY((p.y() - bars.vertical_rail->top() - state.grab) / travel *
                                    (state.content.height() - state.viewport.height()));
            state.clamp();
            return finish(EventStatus::Captured);
        }
        if (bars.horizontal_rail && bars.horizontal_rail->contains(p)) {
            const QRectF thumb = *bars.horizontal_thumb;
            state.grab = thumb.contains(p) ? p.x() - thumb.left() : thumb.width() / 2.0;
            state.dragging = ScrollbarAxis::Horizontal;
            const double travel = bars.horizontal_rail->width() - thumb.width();
            if (!thumb.contains(p) && travel > 0)
                state.position.setX((p.x() - bars.horizontal_rail->left() - state.grab) / travel *
                                    (state.content.width() - state.viewport.width()));
            state.clamp();
            return finish(EventStatus::Captured);
        }
    }
    if (event_as<mouse::CursorMoved>(event)) {
        std::optional<ScrollbarAxis> hovered;
        if (bars.vertical_rail && cursor.is_over(*bars.vertical_rail))
            hovered = ScrollbarAxis::Vertical;
        if (bars.horizontal_rail && cursor.is_over(*bars.horizontal_rail))
            hovered = ScrollbarAxis::Horizontal;
        // Kept only to notice a change of bar and ask for a redraw; draw() works out the highlight
        // from the cursor itself.
        if (hovered != state.hovered) {
            state.hovered = hovered;
            shell.request_redraw();
        }
    }
    return finish(EventStatus::Ignored);
}

CursorShape ScrollableWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    const auto& state = tree.state_as<ScrollableState>();
    // The content's shapes are not asked for during a drag, so the pointer does not flicker while
    // passing over it.
    if (state.dragging)
        return CursorShape::Idle;
    return data_.content->mouse_interaction(tree.children[0], node.children[0], content_cursor(tree, node, cursor));
}

void ScrollableWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    auto& state = tree.state_as<ScrollableState>();
    // The content's bounds are unscrolled, so the offset is passed along with them, and the state
    // as the target to scroll.
    operation.scrollable(data_.id, node.bounds, node.children[0].bounds, state.position, state);
    operation.traverse([&](Operation& op) { data_.content->operate(tree.children[0], node.children[0], op); });
}

void ScrollableWidget::overlays(Tree& tree, const Node& node, const Cursor& cursor,
                                std::vector<OverlayRequest>& out) const {
    const auto& state = tree.state_as<ScrollableState>();
    // Entries already in the list belong to other widgets and must not be shifted.
    const auto first = out.size();
    data_.content->overlays(tree.children[0], node.children[0], content_cursor(tree, node, cursor), out);
    for (auto i = first; i < out.size(); ++i) {
        // Back from content to outer coordinates: an anchor at 310 with offset 300 lands at 10.
        // Nested scroll areas each undo their own offset in turn.
        out[i].anchor.translate(-state.position);
        if (out[i].cursor)
            *out[i].cursor -= state.position;
    }
}

} // namespace gui
