#pragma once

// Driving a headless studio frame by frame: messages answered at once by their background jobs, and the
// window's program over a studio that stays where it was built.

#include <studio/app/update.hpp>

#include <gui/application.hpp>

#include <any>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace studio::bench {

// Sends a message and what the background jobs of its task give back, at once, as the window would later.
inline void send(app::StudioApp& studio, app::Message message) {
    std::vector<app::Message> queue{std::move(message)};
    while (!queue.empty()) {
        app::Message next = std::move(queue.front());
        queue.erase(queue.begin());
        const app::Task task = app::update(studio, std::move(next));
        for (const auto& action : task.actions())
            if (auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
                std::any result = job->job(job->token);
                if (result.has_value() && action.mapper)
                    result = action.mapper(std::move(result));
                if (result.has_value())
                    queue.push_back(std::any_cast<app::Message>(std::move(result)));
            }
    }
}

// The toolkit keeps its state by value; the studio's state stays where it was built.
struct Held {
    std::unique_ptr<app::StudioApp> app;
};

// The window's program: keys no widget takes reach the studio through its subscription.
inline gui::Application<Held, app::Message> window_program() {
    gui::Application<Held, app::Message> a;
    a.update = [](Held& held, app::Message message) { return app::update(*held.app, std::move(message)); };
    a.view = [](const Held& held) { return app::view(*held.app); };
    a.subscription = [](const Held& held) { return app::subscription(*held.app); };
    return a;
}

} // namespace studio::bench
