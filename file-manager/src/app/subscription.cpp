#include <file_manager/app/app.hpp>

#include <poll.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

// A look at the shown folders as soon as the system says something changed in one of them: the thread waits
// on the watch's descriptor and takes what arrived, so nothing wakes the window while the folders stay as they
// are. While a copy keeps changing a folder it looks at most every 50 ms.
gui::Subscription<Message> folder_changes(std::shared_ptr<FolderWatch::Notices> notices) {
    const void* key = notices.get();
    auto run = [notices = std::move(notices)](const std::function<bool(std::any)>& deliver,
                                              const std::function<bool()>& stopped) {
        while (!stopped()) {
            pollfd ready{notices->fd(), POLLIN, 0};
            // Bounded only so that a stream dropped while the file manager lives on ends in time.
            const int woke = ::poll(&ready, 1, 30'000);
            if (woke > 0 && (ready.revents & (POLLERR | POLLNVAL)) != 0)
                return;
            if (woke <= 0 || !notices->read())
                continue;
            if (stopped() || !deliver(std::any(Message(msg::HostTick{}))))
                return;
            std::this_thread::sleep_for(50ms);
        }
    };
    return gui::Subscription<Message>(
        {gui::SubscriptionRecipe{gui::SubscriptionRecipe::Stream{key, std::move(run)}, {}}});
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
    if (auto notices = folder_watch.notices()) {
        active.push_back(folder_changes(std::move(notices)));
    }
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
