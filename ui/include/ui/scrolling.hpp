#pragma once

#include <chrono>
#include <optional>

// Small scrolling aids: the ease of a smooth wheel scroll, the speed of drag autoscroll and the offset that
// reveals an entry inside a horizontal scroller.
namespace ui {

// One smooth wheel scroll: the distance still to go, eaten away frame by frame with an exponential ease.
struct WheelGlide {
    std::optional<std::chrono::steady_clock::time_point> last;
    float remaining = 0;

    void add(float pixels) { remaining += pixels; }
    // The pixels to move in this frame.
    float step(std::chrono::steady_clock::time_point now);
};

// Scroll amount while a selection drag holds the pointer past an edge: positive above `top`, negative at
// or below `bottom`, from 2 pixels up to two units a call. `unit` is at least 1.
float drag_autoscroll_step(float pointer, float top, float bottom, float unit);

// The horizontal offset that brings an entry fully into view, or nothing when it is visible already.
// Positions are in window coordinates; content_x is the left edge of the scroller's content.
std::optional<float> reveal_offset(float view_width, float content_x, float offset_x, float entry_x, float entry_width);

} // namespace ui
