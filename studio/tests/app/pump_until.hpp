// Turning a headless studio window until something it is waiting for has happened.
#pragma once

#include <chrono>
#include <functional>

namespace studio::app::testing {

// The studio's timers turn in the headless window until the check holds or the limit passes; between turns the
// window's event loop runs, which a finished job wakes.
template <class Window>
bool pump_until(Window& ui, const std::function<bool()>& check, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ui->advance(std::chrono::milliseconds(33));
        ui->wait_until(check, std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace studio::app::testing
