/*
 * Lays children out from left to right and wraps to a new line when the next one does not fit,
 * much like words in a paragraph. The layout first measures each child, then fills and places one
 * line at a time, and reports the widest line and the summed heights as its size.
 */
#include <studio/app/workbench/flow.hpp>

#include <algorithm>
#include <cmath>
#include <span>

namespace studio::view {

namespace {

class FlowWidget final : public gui::Widget {
  public:
    explicit FlowWidget(FlowData data) : data_(std::move(data)) {}
    std::span<const gui::WidgetPtr> children() const override { return data_.children; }

    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override {
        const double room = limits.max.width();
        const std::size_t count = data_.children.size();
        std::vector<gui::Node> nodes(count);
        for (std::size_t i = 0; i < count; ++i)
            nodes[i] = data_.children[i]->layout(tree.children[i],
                                                 gui::Limits{{0.0, 0.0}, {room, limits.max.height()}, std::nullopt});
        // Lines: the children that fit side by side, each line as tall as its tallest child.
        double widest = 0.0;
        double top = 0.0;
        std::size_t first = 0;
        while (first < count) {
            double x = nodes[first].bounds.width();
            double tallest = nodes[first].bounds.height();
            std::size_t end = first + 1;
            // With a room of 100, a spacing of 10 and widths 40, 40 and 30, the second child ends
            // at 90 and the third would end at 130, so it wraps. The half pixel absorbs rounding.
            // A line takes its first child unchecked, so one wider than the room still gets placed
            // and the loop moves on.
            while (end < count && x + data_.spacing + nodes[end].bounds.width() <= room + 0.5) {
                x += data_.spacing + nodes[end].bounds.width();
                tallest = std::max(tallest, nodes[end].bounds.height());
                ++end;
            }
            double left = 0.0;
            for (std::size_t i = first; i < end; ++i) {
                const QSizeF size = nodes[i].bounds.size();
                // Centres the child vertically in its line; rounding down keeps the offset within
                // the line whole.
                nodes[i].move_to(QPointF(left, top + std::floor((tallest - size.height()) / 2)));
                left += size.width() + data_.spacing;
            }
            widest = std::max(widest, x);
            // Line spacing goes between lines only, not below the last.
            top += tallest + (end < count ? data_.line_spacing : 0.0);
            first = end;
        }
        return gui::Node::with_children(
            limits.resolve(gui::Length::shrink(), gui::Length::shrink(), QSizeF(widest, top)), std::move(nodes));
    }

  private:
    FlowData data_;
};

} // namespace

gui::WidgetPtr flow_widget(FlowData data) {
    return std::make_shared<FlowWidget>(std::move(data));
}

} // namespace studio::view
