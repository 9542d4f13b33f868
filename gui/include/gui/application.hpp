#pragma once

#include "gui/runtime.hpp"

#include <QSize>

#include <any>
#include <functional>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

namespace gui {

// An application: one state, one message type, an update that changes the state and returns
// work to do, a view of the state, and the subscriptions the state wants.
template <class State, class Message> struct Application {
    std::function<Task<Message>(State&, Message)> update;
    std::function<Element<Message>(const State&)> view;
    std::function<Subscription<Message>(const State&)> subscription; // optional
    std::function<std::string(const State&)> title;                  // optional
    // Messages for work already finished when the window starts, taken in before the first view (optional; see
    // Runtime::Program::finished_before_start).
    std::function<std::vector<Message>(const State&)> finished_before_start;
    // The message the update takes once the first frame is on the screen (optional; see
    // Runtime::Program::after_first_frame).
    std::function<Message(const State&)> after_first_frame;
};

// Erases the types so the runtime can drive the application. The state stays owned by the caller.
template <class State, class Message> Runtime::Program erase_types(State& state, Application<State, Message> app) {
    Runtime::Program program;
    program.update = [&state, update = app.update](std::any message) {
        return update(state, std::any_cast<Message&&>(std::move(message))).actions();
    };
    program.view = [&state, view = app.view] { return view(state).widget(); };
    program.accepts = [](const std::any& message) { return message.type() == typeid(Message); };
    if (app.subscription)
        program.subscription = [&state, subscription = app.subscription] { return subscription(state).recipes(); };
    if (app.title)
        program.title = [&state, title = app.title] { return title(state); };
    if (app.finished_before_start)
        program.finished_before_start = [&state, finished = app.finished_before_start] {
            std::vector<std::any> messages;
            for (auto& message : finished(state))
                messages.emplace_back(std::move(message));
            return messages;
        };
    if (app.after_first_frame)
        program.after_first_frame = [&state, after = app.after_first_frame] { return std::any(after(state)); };
    return program;
}

struct WindowSettings {
    std::string title = "Tamlore Corvana";
    QSize size{1024, 768};
    QSize min_size{200, 150};
    // False: closing the window only sends window::CloseRequested to the subscriptions, and the
    // update decides (gui::close_window or gui::exit).
    bool exit_on_close_request = true;
    // Work that readies what the first frame needs (decoding pictures, say), run on a thread of its own once the
    // application object exists and finished before the first paint.
    std::function<void()> prepare_beside;
};

// Opens the window and runs the event loop on this thread until the window closes or a task
// asks to exit. Creates the QGuiApplication when there is none. Returns the exit code.
// `make_program` runs on a thread of its own while the application object and the window are made, so it must
// not use Qt's application objects (fonts, clipboard, windows); nothing reaches the program before it returns.
int run_window(const WindowSettings& settings, const std::function<Runtime::Program()>& make_program,
               std::vector<TaskAction> initial);

template <class State, class Message>
int run(const WindowSettings& settings, State& state, Application<State, Message> app, Task<Message> initial = {}) {
    return run_window(
        settings, [&] { return erase_types(state, std::move(app)); }, initial.actions());
}

// As run, for a state made beside the start of the application object and the window (see run_window), which
// ends with the window.
template <class Make, class State, class Message>
int run_made(const WindowSettings& settings, Make make, Application<State, Message> app) {
    std::unique_ptr<State> state;
    return run_window(settings,
                      [&] {
                          state = make();
                          return erase_types(*state, std::move(app));
                      },
                      {});
}

// Makes sure a QGuiApplication exists (tests and tools without main's own).
void ensure_gui_application();

} // namespace gui
