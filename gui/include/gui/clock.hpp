#pragma once

#include <atomic>
#include <chrono>

namespace gui {

using Clock = std::chrono::steady_clock;

// The time the runtime, its timers and its widgets see. Windows run on the system clock; the
// headless runner uses a manual clock that tests advance, so timers and delays cost no waiting.
class TimeSource {
  public:
    virtual ~TimeSource() = default;
    virtual Clock::time_point now() const = 0;
    // True when time moves only when told: the runtime then arms no real timers.
    virtual bool is_manual() const { return false; }
};

class SystemClock final : public TimeSource {
  public:
    Clock::time_point now() const override { return Clock::now(); }
};

class ManualClock final : public TimeSource {
  public:
    // Starts at the system clock's present, so times mixed with real ones stay plausible.
    ManualClock() : now_(Clock::now()) {}
    explicit ManualClock(Clock::time_point start) : now_(start) {}
    Clock::time_point now() const override { return now_.load(); }
    bool is_manual() const override { return true; }
    // Never goes back: a time before the present is ignored.
    void set(Clock::time_point at) {
        auto current = now_.load();
        while (at > current && !now_.compare_exchange_weak(current, at)) {
        }
    }
    void advance(Clock::duration by) { set(now_.load() + by); }

  private:
    std::atomic<Clock::time_point> now_;
};

} // namespace gui
