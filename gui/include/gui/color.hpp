#pragma once

#include <QColor>

namespace gui {

// A colour as four floats from 0.0 to 1.0 (red, green, blue, opacity).
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }
    static constexpr Color rgb8(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
    static constexpr Color transparent() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    // The same red, green and blue with another opacity.
    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    // The same colour with its opacity multiplied by factor.
    constexpr Color scale_alpha(float factor) const { return {r, g, b, a * factor}; }

    QColor to_qcolor() const { return QColor::fromRgbF(r, g, b, a); }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

} // namespace gui
