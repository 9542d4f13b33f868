/*
 * Holds the scrolling arithmetic for wheel glides, for dragging past an edge and for revealing an
 * entry sideways.
 */
#include <ui/scrolling.hpp>

#include <algorithm>
#include <cmath>

namespace ui {

float WheelGlide::step(std::chrono::steady_clock::time_point now) {
    if (remaining == 0) {
        last.reset();
        return 0;
    }
    double dt = 0.008;
    if (last) {
        auto elapsed = now > *last ? now - *last : std::chrono::steady_clock::duration::zero();
        dt = std::min(std::chrono::duration<double>(elapsed).count(), 0.032);
    }
    last = now;
    // The remainder decays with a time constant of 35 ms: from 100, a first step of 8 ms moves
    // about 20.4.
    float move = remaining * static_cast<float>(1.0 - std::exp(-dt / 0.035));
    // Exponential decay alone would keep trailing off, so a rest under half a unit is finished at
    // once.
    if (std::fabs(remaining - move) < 0.5f)
        move = remaining;
    remaining -= move;
    if (remaining == 0)
        last.reset();
    return move;
}

float drag_autoscroll_step(float pointer, float top, float bottom, float unit) {
    float d;
    if (pointer < top)
        d = top - pointer;
    else if (pointer >= bottom)
        d = -(pointer - bottom);
    else
        return 0;
    float magnitude = std::min(std::max(std::fabs(d) / 4, 2.0f), 2 * unit);
    return d < 0 || (d == 0 && pointer >= bottom) ? -magnitude : magnitude;
}

std::optional<float> reveal_offset(float view_width, float content_x, float offset_x, float entry_x,
                                   float entry_width) {
    const float x = entry_x - content_x;
    if (x < offset_x - 0.5f)
        return x;
    const float right = x + entry_width;
    if (right <= offset_x + view_width + 0.5f)
        return std::nullopt;
    // An entry wider than the view shows its left edge: 300 wide at 50 in a view of 200 gives
    // min(150, 50) = 50.
    return std::min(right - view_width, x);
}

} // namespace ui
