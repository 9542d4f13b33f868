#include <studio/app/update.hpp>

#include <file_manager/app/app.hpp>

#include <editor/app/drag_autoscroll.hpp>

#include <chrono>

namespace studio::app {

namespace {

constexpr std::uint32_t quiet_ticks = 90;

} // namespace

gui::Subscription<Message> subscription(const StudioApp& app) {
    using std::chrono::milliseconds;
    const auto period = app.idle < quiet_ticks ? milliseconds(33) : milliseconds(500);
    const bool dragging = app.sidebar.drag.has_value();
    std::vector<gui::Subscription<Message>> recipes{
        gui::listen([dragging](const gui::Event& event, gui::EventStatus status) -> std::optional<Message> {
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
                    return std::nullopt;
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
    };
    // While the editor's wheel glide runs it moves a share of its distance on every frame, and so does a
    // selection drag held at a pane's edge.
    if (app.editor.pending_wheel || editor::app::drag_autoscroll_pending(app.editor))
        recipes.push_back(gui::every(milliseconds(16), [](gui::Clock::time_point) {
            return Message(msg::Editor{editor::app::msg::WindowEvent{gui::window::RedrawRequested{}}});
        }));
    // The file manager's own timers (queue progress, the scroll bars' fade), its messages tagged with its instance.
    if (app.file_manager.app)
        recipes.push_back(app.file_manager.app->subscription().map(
            [instance = app.file_manager.instance](::file_manager::app::Message m) {
                return Message(
                    msg::FileManager{instance, std::make_shared<const ::file_manager::app::Message>(std::move(m))});
            }));
    return gui::Subscription<Message>::batch(std::move(recipes));
}

bool surface_owns_keyboard(const StudioApp& app) {
    return !app.editor.prompt.has_value();
}

} // namespace studio::app
