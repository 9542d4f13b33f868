// A small real-window application the toolkit's X11 test drives with xdotool. It prints every
// message it receives on standard output, one per line, and again as "said <line>" on standard error, where
// the window's frame lines go (TAMLORE_REPORT_FRAMES): a frame written after it shows what the message changed.
// With the argument "bare" its page has no background of its own: the window's white shows around the controls.
// Its title says once the button has been pressed.

#include "gui/gui.hpp"

#include <cstdio>
#include <string>
#include <variant>

namespace {

struct Pressed {};
struct Edited {
    std::string value;
};
struct Submitted {};
struct CloseRequested {};
struct Quit {};
using Message = std::variant<Pressed, Edited, Submitted, CloseRequested, Quit>;
using Element = gui::Element<Message>;

struct State {
    bool pressed = false;
    bool bare = false;
    std::string value;
};

void say(const std::string& line) {
    std::fprintf(stderr, "said %s\n", line.c_str());
    std::fflush(stderr);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

gui::Task<Message> update(State& state, Message message) {
    if (std::holds_alternative<Pressed>(message)) {
        state.pressed = true;
        say("pressed");
    } else if (auto* edited = std::get_if<Edited>(&message)) {
        state.value = edited->value;
        say("input:" + state.value);
    } else if (std::holds_alternative<Submitted>(message)) {
        say("submit:" + state.value);
    } else if (std::holds_alternative<CloseRequested>(message)) {
        say("close-requested");
        return gui::exit();
    } else if (std::holds_alternative<Quit>(message)) {
        say("quit");
        return gui::exit();
    }
    return {};
}

Element view(const State& state) {
    gui::ContainerStyle page;
    if (!state.bare)
        page.background = state.pressed ? gui::Color::rgb8(20, 160, 60) : gui::Color::rgb8(30, 30, 120);
    Element button = gui::button<Message>(gui::text("Press"))
                         .on_press(Pressed{})
                         .width(gui::Length::fixed(160))
                         .height(gui::Length::fixed(40));
    Element field = gui::text_input<Message>("type here", state.value)
                        .id(gui::Id("field"))
                        .on_input([](std::string v) { return Message(Edited{std::move(v)}); })
                        .on_submit(Submitted{})
                        .width(gui::Length::fixed(300));
    return gui::container<Message>(gui::column<Message>({button, field}).spacing(20))
        .padding(20)
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .style(page);
}

} // namespace

int main(int argc, char** argv) {
    State state;
    state.bare = argc > 1 && std::string(argv[1]) == "bare";
    gui::Application<State, Message> app;
    app.update = update;
    app.view = view;
    app.title = [](const State& s) {
        return std::string(s.pressed ? "Corvana window test (pressed)" : "Corvana window test");
    };
    app.subscription = [](const State&) {
        return gui::Subscription<Message>::batch({
            gui::on_close_requested(Message(CloseRequested{})),
            gui::on_key_press([](const gui::keyboard::KeyPressed& key) -> std::optional<Message> {
                if (key.modifiers.control && key.key == gui::Key::character("q"))
                    return Quit{};
                return std::nullopt;
            }),
        });
    };
    gui::WindowSettings settings;
    settings.title = "Corvana window test";
    settings.size = QSize(400, 200);
    settings.exit_on_close_request = false;
    return gui::run(settings, state, app, gui::Task<Message>(gui::focus(gui::Id("field"))));
}
