#pragma once

#include <chrono>
#include <optional>
#include <variant>

// The life of a help marker's card: hover opens after a 200 ms rest, leaving marker and card closes after
// 250 ms, a click pins it.
namespace ui::help_tip {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

inline constexpr auto open_delay = std::chrono::milliseconds(200);
inline constexpr auto close_delay = std::chrono::milliseconds(250);

namespace phase {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Pending {
    Instant since;
    bool operator==(const Pending&) const = default;
};
struct Shown {
    bool operator==(const Shown&) const = default;
};
struct Closing {
    Instant since;
    bool operator==(const Closing&) const = default;
};
struct Pinned {
    bool operator==(const Pinned&) const = default;
};
} // namespace phase

using Phase = std::variant<phase::Idle, phase::Pending, phase::Shown, phase::Closing, phase::Pinned>;

bool is_visible(const Phase& phase);

struct Facts {
    bool over_marker = false;
    bool over_card = false;
    bool clicked = false; // a press of the left button
};

struct Step {
    Phase phase;
    bool suppressed = false;
    bool click_consumed = false;
};

Step step(const Phase& phase, bool suppressed, Instant now, Facts facts);

// When the tip wants to be looked at again: 200 ms after it started waiting, 250 ms after it started closing.
std::optional<Instant> wake_at(const Phase& phase);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The card's top-left: 4 pixels below the marker, else above it, else inside the window on the roomier
// side; its left edge at the marker's, pushed left to stay inside.
struct Position {
    double x = 0, y = 0;
    bool operator==(const Position&) const = default;
};
Position place(const Rect& marker, double card_width, double card_height, double viewport_width,
               double viewport_height);

} // namespace ui::help_tip
