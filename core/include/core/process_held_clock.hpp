#pragma once

// For tests of core::process::run's time limit.

#include <chrono>
#include <cstddef>

namespace core::process::detail {
// For tests: while one lives, the time limits of the runs started meanwhile are measured on a clock that
// stands still until advance() moves it, so that a test reaches a limit by moving the clock instead of
// waiting for it. When it ends, the runs still waiting go back to the real clock.
class HeldRunClock {
  public:
    HeldRunClock();
    ~HeldRunClock();
    HeldRunClock(const HeldRunClock&) = delete;
    HeldRunClock& operator=(const HeldRunClock&) = delete;
    // Moves the clock on, then waits until every run whose limit that reached has stopped waiting; false
    // when that took `safety_net` of real time.
    bool advance(std::chrono::milliseconds by, std::chrono::milliseconds safety_net = std::chrono::seconds(20));
    // Waits until `count` runs wait on their limits; false when that took `safety_net` of real time.
    bool wait_for_waiting(std::size_t count, std::chrono::milliseconds safety_net = std::chrono::seconds(20));
    std::size_t waiting() const;
};

} // namespace core::process::detail
