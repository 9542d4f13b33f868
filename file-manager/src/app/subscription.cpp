#include <file_manager/app/app.hpp>

#include <chrono>

namespace file_manager::app {

namespace {

using namespace std::chrono_literals;

// The scroll highlight holds for 0.7 s and fades over the next 0.5 s.
bool highlight_live(gui::Clock::time_point stamp, gui::Clock::time_point now) {
    const auto elapsed = now - stamp;
    if (elapsed <= 700ms) {
        return true;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    const float since = static_cast<float>(seconds.count()) + static_cast<float>(nanos.count()) / 1'000'000'000.0f;
    return 2.0f * (since - 0.7f) < 1.0f;
}

// Distinct functions, so that the two 50 ms timers are distinct subscriptions.
Message host_tick(gui::Clock::time_point) {
    return msg::HostTick{};
}
Message queue_tick_message(gui::Clock::time_point) {
    return msg::QueueTick{};
}
Message animation_tick(gui::Clock::time_point) {
    return msg::AnimationTick{};
}

} // namespace

gui::Subscription<Message> App::subscription() const {
    std::vector<gui::Subscription<Message>> active;
    active.push_back(gui::every(50ms, host_tick));
    if (queue.has_active()) {
        active.push_back(gui::every(50ms, queue_tick_message));
    }
    const auto now = gui::Clock::now();
    for (const auto& stamp : scrolled_at) {
        if (stamp && highlight_live(*stamp, now)) {
            active.push_back(gui::every(30ms, animation_tick));
            break;
        }
    }
    return gui::Subscription<Message>::batch(std::move(active));
}

Task App::queue_tick() {
    // Progress and conflict questions change what the dock shows even when no job ended.
    auto outcome = queue.poll();
    if (!outcome) {
        return Task::none();
    }
    if (outcome->note) {
        notify(failure(std::move(*outcome->note)));
    }
    finish_close();
    if (outcome->result) {
        notify(std::move(*outcome->result), NoticeTone::Neutral);
    } else {
        notify(failure(outcome->result.error().message));
    }
    const auto side = static_cast<PaneId>(outcome->side);
    return Task::batch({reload(side), reload(other_pane(side))});
}

} // namespace file_manager::app
