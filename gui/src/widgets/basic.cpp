/*
 * Turns the Rule and Canvas descriptions into widgets. Each build() copies its description into a
 * new shared widget, so later changes to the description do not reach it. Both are leaves: layout
 * only resolves their lengths against the limits, and draw paints in the bounds that layout gave
 * the node.
 */
#include "gui/widgets/basic.hpp"

#include <QPainter>

namespace gui {
namespace {

class RuleWidget final : public Widget {
  public:
    explicit RuleWidget(Rule rule) : rule_(rule) {}
    Length width() const override {
        return rule_.axis == Axis::Horizontal ? Length::fill() : Length::fixed(rule_.thickness);
    }
    Length height() const override {
        return rule_.axis == Axis::Horizontal ? Length::fixed(rule_.thickness) : Length::fill();
    }
    Node layout(Tree&, const Limits& limits) const override {
        return Node::leaf(limits.resolve(width(), height(), QSizeF(0, 0)));
    }
    void draw(const Tree&, DrawContext& context, const Node& node) const override {
        context.painter.fillRect(node.bounds, rule_.colour.to_qcolor());
    }

  private:
    Rule rule_;
};

class CanvasWidget final : public Widget {
  public:
    explicit CanvasWidget(Canvas canvas) : canvas_(std::move(canvas)) {}
    Length width() const override { return canvas_.w; }
    Length height() const override { return canvas_.h; }
    Node layout(Tree&, const Limits& limits) const override {
        return Node::leaf(limits.resolve(canvas_.w, canvas_.h, QSizeF(0, 0)));
    }
    void draw(const Tree&, DrawContext& context, const Node& node) const override {
        if (!canvas_.draw)
            return;
        // The callback may leave any pen, clip or transform set; the restore below keeps that from
        // whatever is painted next. The clip is intersected, so the callback cannot widen one
        // already in force.
        context.painter.save();
        context.painter.setClipRect(node.bounds, Qt::IntersectClip);
        canvas_.draw(context.painter, node.bounds);
        context.painter.restore();
    }

  private:
    Canvas canvas_;
};

} // namespace

WidgetPtr Rule::build() const {
    return std::make_shared<RuleWidget>(*this);
}
WidgetPtr Canvas::build() const {
    return std::make_shared<CanvasWidget>(*this);
}

} // namespace gui
