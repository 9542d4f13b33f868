/*
 * Arranges children one after another along a row or column, with spacing, padding and cross
 * alignment. The full layout measures children without a fill factor first, shares the rest among
 * the filling ones, settles the cross size, and then positions everything. A lazy flex whose
 * children all have fixed main lengths takes a shorter path that lays out only those near the
 * visible area and puts placeholders elsewhere. Both paths go through Axes, so one piece of code
 * serves rows and columns.
 */
#include "gui/widgets/flex.hpp"

#include "visible_layout.hpp"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

// Axis-neutral views of sizes and lengths: "main" runs along the flex, "cross" across it.
struct Axes {
    Axis axis;
    double main(QSizeF s) const { return axis == Axis::Horizontal ? s.width() : s.height(); }
    double cross(QSizeF s) const { return axis == Axis::Horizontal ? s.height() : s.width(); }
    QSizeF size(double main, double cross) const {
        return axis == Axis::Horizontal ? QSizeF(main, cross) : QSizeF(cross, main);
    }
    QPointF point(double main, double cross) const {
        return axis == Axis::Horizontal ? QPointF(main, cross) : QPointF(cross, main);
    }
    Length main_length(const Widget& w) const { return axis == Axis::Horizontal ? w.width() : w.height(); }
    Length cross_length(const Widget& w) const { return axis == Axis::Horizontal ? w.height() : w.width(); }
    Limits limits(double min_main, double max_main, double min_cross, double max_cross) const {
        // Children get no visible area from here, so a lazy flex placed directly in another flex
        // lays out all its children.
        return Limits{size(min_main, min_cross), size(max_main, max_cross), std::nullopt};
    }
};

} // namespace

Length FlexWidget::width() const {
    if (data_.width)
        return *data_.width;
    // One filling child is enough to make the flex fill, since a shrinking flex would give it no
    // defined room to share.
    for (const auto& child : data_.children)
        if (child->width().is_fill())
            return Length::fill();
    return Length::shrink();
}

Length FlexWidget::height() const {
    if (data_.height)
        return *data_.height;
    for (const auto& child : data_.children)
        if (child->height().is_fill())
            return Length::fill();
    return Length::shrink();
}

// A row of labels, icons and fixed gaps is a label; a column (lines that may wrap) is not.
bool FlexWidget::is_label() const {
    if (data_.axis != Axis::Horizontal)
        return false;
    // At least one real label is needed; a row made up only of fixed gaps, or an empty one, is not
    // a label.
    bool any = false;
    for (const auto& child : data_.children) {
        if (child->is_label()) {
            any = true;
        } else if (child->width().kind() != Length::Kind::Fixed) {
            return false;
        }
    }
    return any;
}

bool FlexWidget::lays_out_lazily(const Limits& limits) const {
    if (!data_.lazy || !limits.visible)
        return false;
    const Axes axes{data_.axis};
    // Fixed lengths are required because children out of view are placed by their declared length
    // alone, without being measured.
    return std::all_of(data_.children.begin(), data_.children.end(),
                       [&](const WidgetPtr& child) { return axes.main_length(*child).kind() == Length::Kind::Fixed; });
}

Node FlexWidget::layout(Tree& tree, const Limits& limits) const {
    if (lays_out_lazily(limits)) {
        // Counts layouts whose result depends on the visible area: the same sizes with another
        // visible part give different nodes.
        ++detail::visible_dependent_layouts;
        return layout_lazily(tree, limits);
    }
    const Axes axes{data_.axis};
    const Length own_w = width();
    const Length own_h = height();
    Limits outer = limits;
    if (own_w.kind() == Length::Kind::Fixed)
        outer = outer.with_max_width(outer.resolve_width(own_w));
    if (own_h.kind() == Length::Kind::Fixed)
        outer = outer.with_max_height(outer.resolve_height(own_h));
    const Limits inner = outer.shrink(data_.padding);
    const Length own_cross = data_.axis == Axis::Horizontal ? own_h : own_w;

    const std::size_t count = data_.children.size();
    std::vector<Node> nodes(count);
    const double spacing_total = count > 1 ? data_.spacing * static_cast<double>(count - 1) : 0.0;
    const double max_main = axes.main(inner.max);
    const double max_cross = axes.cross(inner.max);
    double remaining = std::max(0.0, max_main - spacing_total);
    // Children that fill across do not widen a shrinking flex; they take what the others need.
    double cross = 0.0;
    double fill_cross = 0.0;
    // Keeps two maximums, so that a child filling across cannot decide the cross size while any
    // other child has an extent of its own.
    auto note_cross = [&](const Widget& child, const Node& node) {
        double& target = axes.cross_length(child).is_fill() ? fill_cross : cross;
        target = std::max(target, axes.cross(node.bounds.size()));
    };
    float total_factor = 0.0f;
    // Children of fixed length keep their room: a text before them wraps or is cut rather than squeezing them.
    double reserved = 0.0;
    for (const auto& child : data_.children)
        if (axes.main_length(*child).kind() == Length::Kind::Fixed)
            reserved += axes.main_length(*child).value();

    for (std::size_t i = 0; i < count; ++i) {
        const Widget& child = *data_.children[i];
        const Length main_length = axes.main_length(child);
        const float factor = main_length.fill_factor();
        // Filling children wait for the second pass. Along an unbounded axis there is no remainder
        // to share, so they are measured here like the rest.
        if (factor > 0.0f && std::isfinite(max_main)) {
            total_factor += factor;
            continue;
        }
        // A fixed child's own length leaves the reserve before its room is worked out, or it would
        // be held back from itself.
        if (main_length.kind() == Length::Kind::Fixed)
            reserved -= main_length.value();
        // Only fixed children still to come are held back. With 300 available, no spacing and a
        // fixed child of 80 at the end, a text before it gets 220; if it uses 200, the fixed child
        // is offered the remaining 100.
        const double room = std::max(0.0, remaining - std::max(0.0, reserved));
        nodes[i] = child.layout(tree.children[i], axes.limits(0, room, 0, max_cross));
        remaining = std::max(0.0, remaining - axes.main(nodes[i].bounds.size()));
        note_cross(child, nodes[i]);
    }
    if (total_factor > 0.0f) {
        const double unit = remaining / total_factor;
        for (std::size_t i = 0; i < count; ++i) {
            const Widget& child = *data_.children[i];
            const float factor = axes.main_length(child).fill_factor();
            if (factor <= 0.0f)
                continue;
            // Rounded down so that shares are whole units and never exceed the remainder: 100
            // among three equal factors gives 33 each and leaves 1 unused. Equal minimum and
            // maximum pin the child to its share.
            const double share = std::floor(unit * factor);
            nodes[i] = child.layout(tree.children[i], axes.limits(share, share, 0, max_cross));
            note_cross(child, nodes[i]);
        }
    }
    // Only when no other child has a cross extent do the filling ones set the size.
    if (cross == 0.0)
        cross = fill_cross;
    if (own_cross.is_fill() && std::isfinite(max_cross))
        cross = max_cross;
    // max_cross already reflects the fixed length, because outer was capped by it before the
    // padding came off.
    if (own_cross.kind() == Length::Kind::Fixed)
        cross = max_cross;
    // Children that fill across take the final cross size.
    for (std::size_t i = 0; i < count; ++i) {
        const Widget& child = *data_.children[i];
        if (!axes.cross_length(child).is_fill() || axes.cross(nodes[i].bounds.size()) == cross)
            continue;
        // The main size is pinned in this second layout, so only the cross size changes and the
        // space already shared out still adds up.
        const double main = axes.main(nodes[i].bounds.size());
        nodes[i] = child.layout(tree.children[i], axes.limits(main, main, cross, cross));
    }

    double position = 0.0;
    const double lead_main = axes.main(QSizeF(data_.padding.left, data_.padding.top));
    const double lead_cross = axes.cross(QSizeF(data_.padding.left, data_.padding.top));
    for (std::size_t i = 0; i < count; ++i) {
        const QSizeF size = nodes[i].bounds.size();
        nodes[i].move_to(
            axes.point(lead_main + position, lead_cross + align_offset(data_.align_items, cross, axes.cross(size))));
        position += axes.main(size) + data_.spacing;
    }
    // The loop adds a gap after each child, so the last one is taken off: three children of 20
    // with spacing 5 end at 75 and occupy 70.
    const double content_main = count > 0 ? position - data_.spacing : 0.0;
    const QSizeF content =
        axes.size(content_main, cross) + QSizeF(data_.padding.horizontal(), data_.padding.vertical());
    return Node::with_children(outer.resolve(own_w, own_h, content), std::move(nodes));
}

Node FlexWidget::layout_lazily(Tree& tree, const Limits& limits) const {
    const Axes axes{data_.axis};
    const Limits inner = limits.shrink(data_.padding);
    // Only called once lays_out_lazily has seen a visible area, and relies on shrink carrying it
    // over. Positions below start at 0 inside the padding, so the area must be measured from there
    // too.
    const QRectF visible = *inner.visible;
    const double max_cross = axes.cross(inner.max);
    const double lead_main = axes.main(QSizeF(data_.padding.left, data_.padding.top));
    const double lead_cross = axes.cross(QSizeF(data_.padding.left, data_.padding.top));
    const double visible_from = axes.main(QSizeF(visible.left(), visible.top()));
    const double visible_to = visible_from + axes.main(visible.size());

    std::vector<Node> nodes(data_.children.size());
    double position = 0.0;
    double cross = 0.0;
    for (std::size_t i = 0; i < data_.children.size(); ++i) {
        const Widget& child = *data_.children[i];
        const double extent = axes.main_length(child).value();
        // Both ends are inclusive, so a child that just touches the visible area is laid out. With
        // children of 20, no spacing and 50 to 90 visible, those starting at 40, 60 and 80 are
        // laid out and the rest become placeholders.
        if (position + extent >= visible_from && position <= visible_to) {
            nodes[i] = child.layout(tree.children[i], axes.limits(extent, extent, 0, max_cross));
            cross = std::max(cross, axes.cross(nodes[i].bounds.size()));
        } else {
            // The placeholder keeps the full main length, so later positions and the total size
            // match a full layout. Its cross size is 0, and laid_out tells it apart from a
            // measured node.
            nodes[i] = Node::leaf(axes.size(extent, 0));
            nodes[i].laid_out = false;
        }
        nodes[i].move_to(axes.point(lead_main + position, lead_cross));
        position += extent + data_.spacing;
    }
    const double content_main = data_.children.empty() ? 0.0 : position - data_.spacing;
    const Length own_cross = data_.axis == Axis::Horizontal ? height() : width();
    // Unless the flex fills across, the content's cross size comes from the children laid out this
    // time and can change as the visible area moves.
    if (own_cross.is_fill() && std::isfinite(max_cross))
        cross = max_cross;
    const QSizeF content =
        axes.size(content_main, cross) + QSizeF(data_.padding.horizontal(), data_.padding.vertical());
    return Node::with_children(limits.resolve(width(), height(), content), std::move(nodes));
}

} // namespace gui
