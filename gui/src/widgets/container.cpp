/*
 * Lays one child out inside a padded, aligned and optionally clipped box, and paints the box
 * behind it. Layout sizes the box from explicit lengths, maximums and the child, then places the
 * child in the space inside the padding. Draw paints the box first, narrows the shared drawing
 * context for the child, and puts the context back afterwards. draw_box stands apart from the
 * container so that other widgets, such as the button, paint the same kind of box.
 */
#include "gui/widgets/container.hpp"

#include "past_edge.hpp"
#include "single_child.hpp"

#include "gui/clip_report.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace gui {
namespace {

QPainterPath rounded_path(const QRectF& r, const Radius& radius) {
    // No radius may exceed half the shorter side, or the corners on one side would overlap: a box
    // of 40 by 10 limits them to 5. Negative radii become 0.
    const double limit = std::min(r.width(), r.height()) / 2.0;
    auto clampr = [&](float v) { return std::clamp<double>(v, 0.0, limit); };
    const double tl = clampr(radius.top_left), tr = clampr(radius.top_right);
    const double br = clampr(radius.bottom_right), bl = clampr(radius.bottom_left);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt measures angles counterclockwise from three o'clock, so starting at 90 with a sweep of
    // -90 runs clockwise from the top edge to the right one. The other corners follow in the same
    // direction. At radius 0 the line already ends in the corner and no arc is needed.
    if (tr > 0)
        path.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

bool is_rounded(const Radius& r) {
    return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

} // namespace

void draw_box(QPainter& painter, const QRectF& bounds, const std::optional<Color>& background, const Border& border,
              const Shadow& shadow) {
    const bool has_border = border.width > 0 && border.color.a > 0;
    const bool has_background = background && background->a > 0;
    // A box that shows neither background nor border casts no shadow.
    const bool has_shadow = shadow.color.a > 0 && (has_background || has_border);
    if (!has_background && !has_border && !has_shadow)
        return;
    painter.save();
    const bool rounded = is_rounded(border.radius);
    if (rounded)
        painter.setRenderHint(QPainter::Antialiasing, true);
    if (has_shadow) {
        // A soft shadow: a few widening translucent rings approximate the blur.
        const int steps = std::max(1, static_cast<int>(shadow.blur_radius / 2));
        // The opacity is shared among the rings, which overlap most near the box and so fade
        // outwards. A blur radius of 8 gives 4 rings, grown by 1, 2, 3 and 4, each with a quarter
        // of the alpha. A radius of 0 gives one ring that does not grow.
        QColor colour = shadow.color.to_qcolor();
        colour.setAlphaF(colour.alphaF() / steps);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int i = 0; i < steps; ++i) {
            const double grow = shadow.blur_radius * (i + 1) / steps / 2.0;
            const QRectF r = bounds.translated(shadow.offset).adjusted(-grow, -grow, grow, grow);
            Radius radius = border.radius;
            radius.top_left += grow;
            radius.top_right += grow;
            radius.bottom_right += grow;
            radius.bottom_left += grow;
            painter.fillPath(rounded_path(r, radius), colour);
        }
    }
    if (has_background) {
        if (rounded) {
            painter.fillPath(rounded_path(bounds, border.radius), background->to_qcolor());
        } else {
            painter.fillRect(bounds, background->to_qcolor());
        }
    }
    if (has_border) {
        // A pen paints half its width on either side of the path, so the path moves inwards to
        // keep the border within the bounds. A border 2 wide on a box from 0 to 100 runs along 1
        // and 99 and covers 0 to 2 and 98 to 100.
        const double half = border.width / 2.0;
        const QRectF inner = bounds.adjusted(half, half, -half, -half);
        QPen pen(border.color.to_qcolor(), border.width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (rounded) {
            Radius radius = border.radius;
            // The path lies half a border further in, so its corners are tighter by as much: an
            // outer radius of 3 with a border 2 wide needs 2 here. Results below zero are clamped
            // in rounded_path.
            radius.top_left -= half;
            radius.top_right -= half;
            radius.bottom_right -= half;
            radius.bottom_left -= half;
            painter.drawPath(rounded_path(inner, radius));
        } else {
            painter.drawRect(inner);
        }
    }
    painter.restore();
}

ContainerWidget::ContainerWidget(ContainerData data) : data_(std::move(data)) {}

Length ContainerWidget::width() const {
    if (data_.width)
        return *data_.width;
    // Without a width of its own the container fills when its content does; shrinking around a
    // filling child would contradict what the child asks for.
    return data_.content->width().is_fill() ? Length::fill() : Length::shrink();
}

Length ContainerWidget::height() const {
    if (data_.height)
        return *data_.height;
    return data_.content->height().is_fill() ? Length::fill() : Length::shrink();
}

Node ContainerWidget::layout(Tree& tree, const Limits& limits) const {
    Limits outer = limits.with_max_width(data_.max_width).with_max_height(data_.max_height);
    const Length w = width();
    const Length h = height();
    // Fixed lengths are resolved within the maximums set above, and before the padding is removed.
    // A width of 200 with padding of 10 on each side offers the child 180.
    if (w.kind() == Length::Kind::Fixed)
        outer = outer.with_max_width(outer.resolve_width(w));
    if (h.kind() == Length::Kind::Fixed)
        outer = outer.with_max_height(outer.resolve_height(h));
    Limits inner = outer.shrink(data_.padding);
    // The child may stay smaller than the box; the space left over is what the alignment
    // distributes.
    inner.min = QSizeF(0, 0);
    Node child = data_.content->layout(tree.children[0], inner);
    const QSizeF content(child.bounds.width() + data_.padding.horizontal(),
                         child.bounds.height() + data_.padding.vertical());
    const QSizeF size = outer.resolve(w, h, content);
    const double free_w = size.width() - data_.padding.horizontal();
    const double free_h = size.height() - data_.padding.vertical();
    // Alignment works inside the padding: in that box of 200, a child 100 wide is aligned within
    // 180 and then shifted by the left padding of 10.
    child.move_to(QPointF(data_.padding.left + align_offset(data_.align_x, free_w, child.bounds.width()),
                          data_.padding.top + align_offset(data_.align_y, free_h, child.bounds.height())));
    return Node::with_children(size, single_child(std::move(child)));
}

void ContainerWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& style = data_.style;
    draw_box(context.painter, node.bounds, style.background, style.border, style.shadow);
    const Color saved = context.text_color;
    const QRectF saved_viewport = context.viewport;
    if (style.text_color)
        context.text_color = *style.text_color;
    const std::optional<QRectF> saved_whole = context.whole_area;
    const Node& child = node.children[0];
    // A clipping box cuts what lies outside it; a child larger than its box covers what lies around it.
    const bool overflows = !node.bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(child.bounds);
    if (data_.clip) {
        context.painter.save();
        context.painter.setClipRect(node.bounds, Qt::IntersectClip);
        // The painter's clip cuts pixels, while the viewport is what the test below and nested
        // containers use to skip children out of view. Both have to shrink together.
        context.viewport = context.viewport.intersected(node.bounds);
    }
    // An unset area stays unset. Otherwise it shrinks to this box when the box clips, and also
    // when the child sticks out by more than half a unit.
    if (context.whole_area && (data_.clip || overflows))
        context.whole_area = context.whole_area->intersected(node.bounds);
    // A child out of view is not drawn normally; one laid out past the right edge still goes
    // through the clip report's own pass.
    if (child.bounds.intersects(context.viewport)) {
        const ClipPathSegment segment(data_.id ? data_.id->to_string() : std::string());
        data_.content->draw(tree.children[0], context, child);
    } else if (laid_out_past_right_edge(context, node, child)) {
        const ClipPathSegment segment(data_.id ? data_.id->to_string() : std::string());
        draw_unseen_for_clip_report(*data_.content, tree.children[0], context, child);
    }
    // Pairs with the save under the same condition. Returning early above would leave the
    // painter's stack unbalanced and the narrowed context in place for the next widget.
    if (data_.clip)
        context.painter.restore();
    context.whole_area = saved_whole;
    context.viewport = saved_viewport;
    context.text_color = saved;
}

void ContainerWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    // The box is announced before the base class goes on, so an operation meets a container ahead
    // of what it holds.
    operation.container(data_.id, node.bounds);
    Widget::operate(tree, node, operation);
}

} // namespace gui
