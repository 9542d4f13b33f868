#pragma once

namespace core::theme {

// A theme colour as four floats from 0.0 to 1.0 (red, green, blue, opacity). Plain data: the interface
// library turns it into the toolkit's colour (ui/color.hpp).
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    // The same red, green and blue with another opacity.
    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

} // namespace core::theme
