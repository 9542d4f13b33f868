#include <studio/app/update.hpp>

#include <file_manager/app/app.hpp>

#include <editor/app/drag_autoscroll.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace studio::app {

namespace {

constexpr std::uint32_t quiet_ticks = 90;

// The strip's scroll step while a dragged tab waits at an edge, once the drag moved more than 5 pixels.
std::optional<float> tab_strip_edge_step(const StudioApp& app) {
    const auto& editor = app.editor;
    if (!editor.strip_drag || !editor.strip_edge_zone)
        return std::nullopt;
    const float moved = std::max(std::abs(editor.pointer.x - editor.strip_drag->pressed_at.x),
                                 std::abs(editor.pointer.y - editor.strip_drag->pressed_at.y));
    if (!(moved > 5))
        return std::nullopt;
    return *editor.strip_edge_zone > 0 ? 32.0f : -32.0f;
}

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
            if (const auto* pointer = std::get_if<gui::mouse::Event>(&event))
                return Message(msg::CapturedPointer{*pointer});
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
    // While the editor's wheel glide runs it moves a share of its distance every 8 ms, and a selection drag
    // held at a pane's edge moves on every frame.
    if (app.editor.pending_wheel || editor::app::drag_autoscroll_pending(app.editor))
        recipes.push_back(gui::every(milliseconds(app.editor.pending_wheel ? 8 : 16), [](gui::Clock::time_point) {
            return Message(msg::Editor{editor::app::msg::WindowEvent{gui::window::RedrawRequested{}}});
        }));
    // A tab held at either end of the strip scrolls the strip that way while the drag lasts.
    if (auto step = tab_strip_edge_step(app))
        recipes.push_back(gui::every(milliseconds(60), [step = *step](gui::Clock::time_point) {
            return Message(msg::Editor{editor::app::msg::TabStripScrolled{step}});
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

} // namespace studio::app
