#include <studio/app/update.hpp>

#include <chrono>

namespace studio::app {

namespace {

constexpr std::uint32_t quiet_ticks = 90;

} // namespace

gui::Subscription<Message> subscription(const StudioApp& app) {
    using std::chrono::milliseconds;
    const auto period = app.idle < quiet_ticks ? milliseconds(33) : milliseconds(500);
    const bool dragging = app.sidebar.drag.has_value();
    // The editor's wheel glide moves a share of its distance on every frame while it runs.
    const bool gliding = app.editor.pending_wheel.has_value();
    return gui::Subscription<Message>::batch({
        gui::listen([dragging, gliding](const gui::Event& event, gui::EventStatus status) -> std::optional<Message> {
            if (std::holds_alternative<gui::input_method::Event>(event))
                return std::nullopt;
            // An Explorer drag ends with the left button wherever it comes up, also over a widget that took it.
            if (dragging && status == gui::EventStatus::Captured)
                if (const auto* pointer = std::get_if<gui::mouse::Event>(&event))
                    if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(pointer);
                        released && released->button == gui::MouseButton::Left)
                        return Message(msg::TreeDragReleased{});
            if (const auto* window = std::get_if<gui::window::Event>(&event))
                if (std::holds_alternative<gui::window::RedrawRequested>(*window))
                    return gliding ? std::optional<Message>(Message(msg::Event{event})) : std::nullopt;
            if (status == gui::EventStatus::Ignored)
                return Message(msg::Event{event});
            // An Escape a text field took still cancels what the studio has open.
            if (const auto* keyboard = std::get_if<gui::keyboard::Event>(&event))
                if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(keyboard))
                    if (press->key.is_named(gui::NamedKey::Escape))
                        return Message(msg::Cancel{});
            return std::nullopt;
        }),
        gui::every(period, [](gui::Clock::time_point) { return Message(msg::Tick{}); }),
        gui::every(milliseconds(530), [](gui::Clock::time_point) { return Message(msg::CursorBlink{}); }),
    });
}

bool surface_owns_keyboard(const StudioApp& app) { return !app.editor.prompt.has_value(); }

} // namespace studio::app
