/*
 * Turns the lengths asked for into sizes between a minimum and a maximum. shrink takes padding off
 * the limits, the with_max methods tighten one axis, and the resolve methods pick the final size.
 */
#include "gui/length.hpp"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

// The lower bound wins if the two conflict: clamp_to(5, 10, 8) gives 10.
double clamp_to(double value, double low, double high) {
    return std::max(low, std::min(value, high));
}

double resolve_axis(Length length, double min, double max, double content) {
    switch (length.kind()) {
    case Length::Kind::Fill:
    case Length::Kind::FillPortion:
        // An axis without a finite maximum has nothing to fill, so the content's size is used.
        return std::isfinite(max) ? max : clamp_to(content, min, max);
    case Length::Kind::Shrink:
        return clamp_to(content, min, max);
    case Length::Kind::Fixed:
        return clamp_to(length.value(), min, max);
    }
    return content;
}

} // namespace

Limits Limits::shrink(const Padding& padding) const {
    Limits inner = *this;
    // Stops at zero, so padding larger than the space leaves an empty area and not a negative one.
    inner.min =
        QSizeF(std::max(0.0, min.width() - padding.horizontal()), std::max(0.0, min.height() - padding.vertical()));
    inner.max =
        QSizeF(std::max(0.0, max.width() - padding.horizontal()), std::max(0.0, max.height() - padding.vertical()));
    // Moved to an origin at the inner top left corner; its size stays the same.
    if (visible)
        inner.visible = visible->translated(-padding.left, -padding.top);
    return inner;
}

Limits Limits::with_max_width(float width) const {
    Limits l = *this;
    l.max.setWidth(std::min<double>(l.max.width(), width));
    // The minimum follows the maximum down: 50 to 200 with a width of 30 becomes 30 to 30.
    l.min.setWidth(std::min(l.min.width(), l.max.width()));
    return l;
}

Limits Limits::with_max_height(float height) const {
    Limits l = *this;
    l.max.setHeight(std::min<double>(l.max.height(), height));
    l.min.setHeight(std::min(l.min.height(), l.max.height()));
    return l;
}

QSizeF Limits::resolve(Length width, Length height, QSizeF content) const {
    return {resolve_axis(width, min.width(), max.width(), content.width()),
            resolve_axis(height, min.height(), max.height(), content.height())};
}

float Limits::resolve_width(Length width) const {
    if (width.kind() == Length::Kind::Fixed)
        return clamp_to(width.value(), min.width(), max.width());
    // No content size is known here, so any other kind gets the whole maximum, even an infinite
    // one.
    return max.width();
}

float Limits::resolve_height(Length height) const {
    if (height.kind() == Length::Kind::Fixed)
        return clamp_to(height.value(), min.height(), max.height());
    return max.height();
}

} // namespace gui
