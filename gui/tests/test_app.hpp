/*
 * Gives the toolkit's tests a shared set of messages, a State and an update function, so that a
 * test passes just its view to app() and drives the result through Headless. Callbacks in the view
 * produce messages, update folds some of them into State, and the view reads State back.
 * CapturedLog stands apart and records log lines while it lives.
 */
#pragma once

// A tiny application for the toolkit's tests: the view is a function the test sets, the state
// counts what happened.

#include "gui/gui.hpp"

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace gui_test {

struct Pressed {
    std::string name;
    friend bool operator==(const Pressed&, const Pressed&) = default;
};
struct Typed {
    std::string value;
    friend bool operator==(const Typed&, const Typed&) = default;
};
struct Submitted {
    friend bool operator==(const Submitted&, const Submitted&) = default;
};
struct Ticked {
    friend bool operator==(const Ticked&, const Ticked&) = default;
};
struct JobDone {
    int value;
    friend bool operator==(const JobDone&, const JobDone&) = default;
};
struct Measured {
    QRectF bounds;
    friend bool operator==(const Measured&, const Measured&) = default;
};

using Message = std::variant<Pressed, Typed, Submitted, Ticked, JobDone, Measured>;
using Element = gui::Element<Message>;

struct State {
    std::string value;
    int ticks = 0;
    std::vector<int> results;
    bool timer_on = false;
};

// Pressed, Submitted and Measured leave the state as it is; a test looks for them in the driver's
// messages instead.
inline gui::Task<Message> update(State& state, Message message) {
    if (auto* typed = std::get_if<Typed>(&message))
        state.value = typed->value;
    if (std::holds_alternative<Ticked>(message))
        ++state.ticks;
    if (auto* done = std::get_if<JobDone>(&message))
        state.results.push_back(done->value);
    return {};
}

template <class View> gui::Application<State, Message> app(View view) {
    gui::Application<State, Message> application;
    application.update = update;
    application.view = view;
    application.subscription = [](const State& state) {
        // update never sets timer_on, so ticks start only once a test sets it in the state.
        if (!state.timer_on)
            return gui::Subscription<Message>::none();
        return gui::every(std::chrono::milliseconds(5), [](gui::Clock::time_point) { return Message(Ticked{}); });
    };
    return application;
}

using Headless = gui::Headless<State, Message>;

// Collects the toolkit's log lines for the duration of a test.
class CapturedLog {
  public:
    CapturedLog() {
        // The sink captures this, so the object must stay where it is until the destructor puts
        // the previous sink back. Nested captures must end in reverse order.
        previous_ = gui::set_log_sink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~CapturedLog() { gui::set_log_sink(previous_); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    gui::LogSink previous_;
};

inline QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

} // namespace gui_test

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QRectF.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
QT_END_NAMESPACE
