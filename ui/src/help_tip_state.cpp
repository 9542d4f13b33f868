/*
 * Decides when a help card opens, closes or stays pinned, and where it goes, without keeping state
 * or reading a clock. The caller passes the current phase, the suppressed flag and the time to
 * step, and feeds the returned phase and flag into the next call. wake_at tells when to call step
 * again if no event comes first.
 */
#include <ui/help_tip_state.hpp>

#include <algorithm>

namespace ui::help_tip {

namespace {

// An instant in the future counts as no time at all.
Clock::duration elapsed(Instant since, Instant now) {
    return now > since ? now - since : Clock::duration::zero();
}

} // namespace

bool is_visible(const Phase& phase) {
    return std::holds_alternative<phase::Shown>(phase) || std::holds_alternative<phase::Closing>(phase) ||
           std::holds_alternative<phase::Pinned>(phase);
}

Step step(const Phase& current, bool suppressed, Instant now, Facts facts) {
    using namespace phase;
    // A click on the marker toggles the pin. Unpinning sets suppressed, which keeps Idle from
    // turning into Pending while the pointer rests there; every path off the marker clears it.
    if (facts.over_marker && facts.clicked) {
        if (std::holds_alternative<Pinned>(current))
            return {Idle{}, true, true};
        return {Pinned{}, suppressed, true};
    }
    if (!facts.over_marker) {
        if (facts.clicked && std::holds_alternative<Pinned>(current) && !facts.over_card)
            return {Idle{}, false, false};
        if (std::holds_alternative<Idle>(current) || std::holds_alternative<Pending>(current))
            return {Idle{}, false, false};
        if (std::holds_alternative<Pinned>(current))
            return {Pinned{}, false, false};
        if (std::holds_alternative<Shown>(current))
            return facts.over_card ? Step{Shown{}, false, false} : Step{Closing{now}, false, false};
        // The other four phases have returned by now; a further alternative reaching this line
        // would make std::get throw.
        const auto since = std::get<Closing>(current).since;
        if (facts.over_card)
            return {Shown{}, false, false};
        if (elapsed(since, now) >= close_delay)
            return {Idle{}, false, false};
        // Keeps the original instant, since using now would push the deadline back at each step.
        return {Closing{since}, false, false};
    }
    if (std::holds_alternative<Idle>(current))
        return suppressed ? Step{Idle{}, true, false} : Step{Pending{now}, false, false};
    if (const auto* pending = std::get_if<Pending>(&current)) {
        if (elapsed(pending->since, now) >= open_delay)
            return {Shown{}, suppressed, false};
        return {*pending, suppressed, false};
    }
    if (std::holds_alternative<Shown>(current) || std::holds_alternative<Closing>(current))
        return {Shown{}, suppressed, false};
    return {Pinned{}, suppressed, false};
}

// step compares with >=, so a call at exactly this instant already makes the change.
std::optional<Instant> wake_at(const Phase& phase) {
    if (const auto* pending = std::get_if<phase::Pending>(&phase))
        return pending->since + open_delay;
    if (const auto* closing = std::get_if<phase::Closing>(&phase))
        return closing->since + close_delay;
    return std::nullopt;
}

Position place(const Rect& marker, double cw, double ch, double width, double height) {
    const double below = marker.y + marker.height + 4;
    // With marker.y 100, marker height 20, ch 80 and height 200, below is 124 and overflows, so
    // the card goes above at 16.
    const double above = marker.y - 4 - ch;
    double top;
    if (below + ch <= height)
        top = below;
    else if (above >= 0)
        top = above;
    else {
        top = (height - below) >= (marker.y - 4) ? below : above;
        // The inner max keeps the upper bound from going below zero, which std::clamp does not
        // allow.
        top = std::clamp(top, 0.0, std::max(height - ch, 0.0));
    }
    return {std::clamp(marker.x, 0.0, std::max(width - cw, 0.0)), top};
}

} // namespace ui::help_tip
