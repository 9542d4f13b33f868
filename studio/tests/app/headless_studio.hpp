#pragma once

// The studio's whole update and view run by the headless toolkit, for tests that point and press.

#include <studio/app/update.hpp>

#include <gui/headless.hpp>

#include <memory>

namespace studio::app::testing {

// The toolkit keeps the state by value; the studio's state stays where it was built.
struct Held {
    std::unique_ptr<StudioApp> app;
};

// With `events`, what no widget takes reaches the studio through its subscription, as in the window.
inline gui::Application<Held, Message> headless_application(bool events = false) {
    gui::Application<Held, Message> a;
    a.update = [](Held& held, Message message) { return update(*held.app, std::move(message)); };
    a.view = [](const Held& held) { return view(*held.app); };
    if (events)
        a.subscription = [](const Held& held) { return subscription(*held.app); };
    return a;
}

} // namespace studio::app::testing
