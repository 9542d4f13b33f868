/*
 * Colour and position arithmetic: black or white by weighted luminance, alpha-keeping linear
 * mixing, and a clamped drag offset.
 */
#include <ui/decorations.hpp>

namespace ui {

gui::Color contrast_for(gui::Color base) {
    const float luminance = 0.2126f * base.r + 0.7152f * base.g + 0.0722f * base.b;
    return luminance < 0.5f ? gui::Color::white() : gui::Color::black();
}

gui::Color mix_toward(gui::Color from, gui::Color to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t, from.a};
}

QPointF drag_ghost_position(float x, float y, float width, float height) {
    // At x 780 in width 800, 794 is pulled back to 650.
    return {std::max(0.0f, std::min(x + 14, width - 150)), std::max(0.0f, std::min(y + 18, height - 26))};
}

} // namespace ui
