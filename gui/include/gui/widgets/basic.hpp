#pragma once

// Leaf widgets that publish no messages: space, rule, canvas. Their builders fit any message type.

#include "gui/element.hpp"

#include <functional>

namespace gui {

class SpaceWidget final : public Widget {
  public:
    SpaceWidget(Length width, Length height) : width_(width), height_(height) {}
    Length width() const override { return width_; }
    Length height() const override { return height_; }
    Node layout(Tree&, const Limits& limits) const override {
        return Node::leaf(limits.resolve(width_, height_, QSizeF(0, 0)));
    }

  private:
    Length width_, height_;
};

struct Space {
    Length w = Length::shrink();
    Length h = Length::shrink();
    Space& width(Length width) {
        w = width;
        return *this;
    }
    Space& height(Length height) {
        h = height;
        return *this;
    }
    WidgetPtr build() const { return std::make_shared<SpaceWidget>(w, h); }
};

inline Space space() {
    return {};
}
inline Space horizontal_space() {
    return {Length::fill(), Length::shrink()};
}
inline Space vertical_space() {
    return {Length::shrink(), Length::fill()};
}

struct Rule {
    Axis axis = Axis::Horizontal;
    float thickness = 1.0f;
    Color colour = Color::rgb8(128, 128, 128);
    Rule& color(Color c) {
        colour = c;
        return *this;
    }
    WidgetPtr build() const;
};

// A line across the available room: horizontal rules fill the width, vertical ones the height.
inline Rule horizontal_rule(float thickness = 1.0f) {
    Rule r;
    r.thickness = thickness;
    return r;
}
inline Rule vertical_rule(float thickness = 1.0f) {
    Rule r;
    r.axis = Axis::Vertical;
    r.thickness = thickness;
    return r;
}

using DrawFunction = std::function<void(QPainter& painter, const QRectF& bounds)>;

// Custom drawing on the window's painter inside the canvas's bounds.
struct Canvas {
    DrawFunction draw;
    Length w = Length::fill();
    Length h = Length::fill();
    Canvas& width(Length width) {
        w = width;
        return *this;
    }
    Canvas& height(Length height) {
        h = height;
        return *this;
    }
    WidgetPtr build() const;
};

inline Canvas canvas(DrawFunction draw) {
    Canvas c;
    c.draw = std::move(draw);
    return c;
}

} // namespace gui
