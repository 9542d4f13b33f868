/*
 * Tests the timing and geometry rules behind the help tip and the scrolling helpers without
 * opening a window. The help tip is a state machine: each step takes the last phase, a suppression
 * flag, the time and the pointer facts, and returns the next phase and flag. The scrolling tests
 * cover the wheel glide, the speed of scrolling during a drag and the offset that brings an entry
 * into view. Apart from one glide step, times are made up, so nothing waits.
 */
#include <ui/help_tip_state.hpp>
#include <ui/scrolling.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace ui;
using namespace ui::help_tip;
using namespace std::chrono_literals;

namespace {

const Instant t0{};

// Drives the tip through a sequence of (time, facts) and answers the phase after each.
struct TipDriver {
    // The member and the namespace share a name. Before :: only namespaces and types are looked
    // up, so phase::Idle still finds the type.
    Phase phase = phase::Idle{};
    bool suppressed = false;
    bool consumed = false;

    const Phase& at(Clock::duration when, Facts facts) {
        // Both the phase and the flag must go into the next call. Without the flag, a card just
        // closed by a click would start to open again under the resting pointer.
        auto result = step(phase, suppressed, t0 + when, facts);
        phase = result.phase;
        suppressed = result.suppressed;
        consumed = result.click_consumed;
        return phase;
    }
};

// The three facts are, in order: pointer on the marker, pointer on the card, and a click.
const Facts on_marker{true, false, false};
const Facts on_card{false, true, false};
const Facts away{false, false, false};
const Facts click_marker{true, false, true};
const Facts click_card{false, true, true};
const Facts click_away{false, false, true};

} // namespace

TEST(HelpTip, HoverOpensOnlyAfterARest) {
    TipDriver tip;
    EXPECT_EQ(tip.at(0ms, on_marker), Phase(phase::Pending{t0}));
    // Pending keeps the instant the rest began; further steps on the marker do not restart the 200
    // ms.
    EXPECT_EQ(tip.at(199ms, on_marker), Phase(phase::Pending{t0}));
    EXPECT_EQ(wake_at(tip.phase), t0 + 200ms);
    EXPECT_EQ(tip.at(150ms + 50ms, on_marker), Phase(phase::Shown{}));

    TipDriver brief;
    brief.at(0ms, on_marker);
    brief.at(150ms, on_marker);
    // Leaving before the card is shown goes straight to Idle, with no closing delay.
    EXPECT_EQ(brief.at(190ms, away), Phase(phase::Idle{}));
    EXPECT_EQ(brief.at(400ms, away), Phase(phase::Idle{}));
}

TEST(HelpTip, TheCardStaysOpenWhileThePointerCrossesToIt) {
    TipDriver tip;
    tip.at(0ms, on_marker);
    tip.at(200ms, on_marker);
    EXPECT_EQ(tip.at(210ms, away), Phase(phase::Closing{t0 + 210ms}));
    // Closing lasts 250 ms from the moment the pointer left: 210 + 250 = 460. Reaching the card at
    // 400 is in time and shows it again.
    EXPECT_EQ(wake_at(tip.phase), t0 + 460ms);
    EXPECT_EQ(tip.at(400ms, on_card), Phase(phase::Shown{}));
    tip.at(500ms, away);
    EXPECT_EQ(tip.at(749ms, away), Phase(phase::Closing{t0 + 500ms}));
    EXPECT_EQ(tip.at(750ms, away), Phase(phase::Idle{}));
}

TEST(HelpTip, ClicksPinAndUnpin) {
    TipDriver tip;
    EXPECT_EQ(tip.at(0ms, click_marker), Phase(phase::Pinned{}));
    EXPECT_TRUE(tip.consumed);
    EXPECT_EQ(tip.at(10ms, click_card), Phase(phase::Pinned{}));
    // A click on the card leaves it pinned and is not consumed, so it remains available to the
    // card's content.
    EXPECT_FALSE(tip.consumed);
    EXPECT_EQ(tip.at(20s, away), Phase(phase::Pinned{}));
    EXPECT_EQ(tip.at(21s, click_marker), Phase(phase::Idle{}));
    EXPECT_TRUE(tip.suppressed);
    // Resting on the marker after closing it does not reopen the card...
    EXPECT_EQ(tip.at(22s, on_marker), Phase(phase::Idle{}));
    // ...until the pointer has left and come back.
    tip.at(23s, away);
    EXPECT_FALSE(tip.suppressed);
    EXPECT_EQ(tip.at(24s, on_marker), Phase(phase::Pending{t0 + 24s}));

    TipDriver pinned;
    pinned.at(0ms, click_marker);
    EXPECT_EQ(pinned.at(5ms, click_away), Phase(phase::Idle{}));
}

TEST(HelpTip, FutureInstantsCountAsNoTime) {
    // The rest began an hour after the current time. The negative wait counts as zero, so the card
    // neither opens nor loses its start time.
    auto result = step(phase::Pending{t0 + 1h}, false, t0, on_marker);
    EXPECT_EQ(result.phase, Phase(phase::Pending{t0 + 1h}));
}

TEST(HelpTip, CardPlacement) {
    struct Case {
        const char* name;
        Rect marker;
        double cw, ch;
        Position expected;
    };
    const double W = 800, H = 600;
    // The card sits 4 pixels from the marker: 100 + 20 + 4 = 124 below, 550 - 4 - 100 = 446 above.
    // With height 500, the side below is roomier, 326 against 246, but the card would end at 774,
    // so it moves up to 600 - 500 = 100.
    const Case cases[] = {
        {"below", {100, 100, 20, 20}, 200, 100, {100, 124}},
        {"above when no room below", {100, 550, 20, 20}, 200, 100, {100, 446}},
        {"taller than the window: at the top", {100, 300, 20, 20}, 200, 900, {100, 0}},
        {"neither side: roomier side, moved inside", {100, 250, 20, 20}, 200, 500, {100, 100}},
        {"near the right edge", {750, 100, 20, 20}, 200, 100, {600, 124}},
        {"wider than the window", {750, 100, 20, 20}, 900, 100, {0, 124}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place(c.marker, c.cw, c.ch, W, H), c.expected) << c.name;
}

TEST(WheelGlide, EasesThirtyPixelsInEighteenSteadySteps) {
    WheelGlide glide;
    glide.add(30);
    auto now = std::chrono::steady_clock::time_point{} + 1s;
    int steps = 0;
    float total = 0;
    float first = 0;
    // The bound of 100 ends the loop even if the remainder never reaches exactly zero.
    while (glide.remaining != 0 && steps < 100) {
        float moved = glide.step(now);
        if (steps == 0)
            first = moved;
        total += moved;
        now += 8ms;
        ++steps;
    }
    // Each 8 ms step takes about 20.4 % of what is left. After 17 steps some 0.62 pixels remain,
    // and the eighteenth takes them all instead of leaving about 0.49.
    EXPECT_EQ(steps, 18);
    EXPECT_NEAR(first / 30, 0.204, 0.001);
    EXPECT_FLOAT_EQ(total, 30);
    // Clearing the last instant keeps idle time from counting as elapsed when the next glide
    // begins.
    EXPECT_FALSE(glide.last.has_value());
    EXPECT_EQ(glide.step(now), 0);
}

TEST(WheelGlide, SmallRemaindersFinishAndLongPausesAreCapped) {
    WheelGlide tiny;
    tiny.add(0.4f);
    EXPECT_FLOAT_EQ(tiny.step(std::chrono::steady_clock::now()), 0.4f);
    EXPECT_EQ(tiny.remaining, 0);
    EXPECT_FALSE(tiny.last);

    WheelGlide glide;
    glide.add(1000);
    auto start = std::chrono::steady_clock::time_point{} + 1s;
    glide.step(start);
    float before = glide.remaining;
    float moved = glide.step(start + 500ms);
    // The 500 ms pause counts as only 32 ms, so about 60 % of the remainder moves, some 477
    // pixels, instead of nearly all of it.
    EXPECT_NEAR(moved, before * (1 - std::exp(-0.032 / 0.035)), 0.01);
}

TEST(DragAutoscroll, SpeedGrowsWithDistanceUpToTwoUnits) {
    struct Case {
        float pointer, unit, expected;
    };
    const float top = 100, bottom = 500;
    // The top edge counts as inside and the bottom edge as outside. Just outside, the step is 2;
    // at distance 100 it is 25, but with unit 10 it is capped at 2 · 10 = 20. Below the view the
    // sign turns negative.
    for (auto [pointer, unit, expected] : {Case{99, 20, 2}, Case{0, 20, 25}, Case{0, 10, 20}, Case{501, 20, -2},
                                           Case{500, 20, -2}, Case{100, 20, 0}, Case{300, 20, 0}, Case{900, 20, -40}}) {
        EXPECT_FLOAT_EQ(drag_autoscroll_step(pointer, top, bottom, unit), expected) << pointer << " " << unit;
    }
}

TEST(Reveal, ScrollsJustEnough) {
    // View 100 wide at window x 50, content starting at x 50 minus the offset.
    struct Case {
        const char* name;
        float offset, entry_x, entry_width;
        std::optional<float> target;
    };
    const float view = 100, content_x = 50;
    // The entry's x does not include the scroll offset, so x 200 lies 150 into the content. A 30
    // wide entry there ends at 180 and needs offset 180 - 100 = 80. One wider than the view is
    // aligned by its left edge instead, giving 150.
    const Case cases[] = {
        {"fully visible", 0, 60, 30, std::nullopt},
        {"overlaps the right edge by less than half a pixel", 0, 130, 20.4f, std::nullopt},
        {"left of the view", 200, 100, 30, 50},
        {"right of the view", 0, 200, 30, 80},
        {"wider than the view from the right", 0, 200, 300, 150},
        {"wider than the view from the left", 400, 60, 300, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reveal_offset(view, content_x, c.offset, c.entry_x, c.entry_width), c.target) << c.name;
}
