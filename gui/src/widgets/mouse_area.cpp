/*
 * Wraps one content widget and turns pointer events over it into messages: entering, leaving,
 * moving, pressing, releasing, double-clicking and scrolling. The content sees an event first, and
 * the area's own callbacks run only when it was not captured there. Hover, the last click and the
 * last reported position live in MouseAreaState between events, while layout takes its size
 * straight from the content. A press, release or scroll is captured only when a message was
 * published for it.
 */
#include "gui/widgets/mouse_area.hpp"

#include "single_child.hpp"

#include "double_click.hpp"

#include <chrono>

namespace gui {
namespace {

struct MouseAreaState : WidgetState {
    bool hovered = false;
    std::optional<Clock::time_point> last_click;
    // Where the pointer was last reported inside; none while it is outside, so that the first move after it
    // comes back in is reported even at the spot where it left.
    std::optional<QPointF> last_position;
};

} // namespace

std::type_index MouseAreaWidget::tag() const {
    return typeid(MouseAreaState);
}
std::shared_ptr<WidgetState> MouseAreaWidget::make_state() const {
    return std::make_shared<MouseAreaState>();
}

Node MouseAreaWidget::layout(Tree& tree, const Limits& limits) const {
    Node child = data_.content->layout(tree.children[0], limits);
    const QSizeF size = child.bounds.size();
    return Node::with_children(size, single_child(std::move(child)));
}

EventStatus MouseAreaWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                      Shell& shell) const {
    // Content wins: once it captures an event, such as a press on a nested control, nothing below
    // runs for it.
    if (Widget::on_event(tree, event, node, cursor, shell) == EventStatus::Captured)
        return EventStatus::Captured;
    auto& state = tree.state_as<MouseAreaState>();
    const bool over = cursor.is_over(node.bounds);

    if (event_as<mouse::CursorMoved>(event) || event_as<mouse::CursorLeft>(event)) {
        if (over != state.hovered) {
            state.hovered = over;
            if (!over)
                state.last_position.reset();
            if (over && data_.on_enter)
                shell.publish(*data_.on_enter);
            if (!over && data_.on_exit)
                shell.publish(*data_.on_exit);
        }
        if (over && data_.on_move) {
            // The position is relative to the area's top left, so bounds starting at (100, 50) and
            // a pointer at (130, 60) report (30, 10).
            const QPointF relative = *cursor.position - node.bounds.topLeft();
            if (relative != state.last_position) {
                state.last_position = relative;
                shell.publish(data_.on_move(relative));
            }
        }
        // Moves stay Ignored even after a message, so tracking hover does not claim them from
        // other widgets.
        return EventStatus::Ignored;
    }
    if (!over)
        return EventStatus::Ignored;

    auto publish = [&](const std::optional<std::any>& message) {
        if (!message)
            return EventStatus::Ignored;
        shell.publish(*message);
        return EventStatus::Captured;
    };
    if (const auto* press = event_as<mouse::ButtonPressed>(event)) {
        switch (press->button) {
        case MouseButton::Left: {
            auto status = publish(data_.on_press);
            const auto now = shell.now();
            // Needs an earlier recorded click; then either the event's own double-click flag or
            // the time between presses decides.
            const bool soon =
                state.last_click && (press->double_click || now - *state.last_click <= double_click_interval);
            if (soon && data_.on_double_click) {
                // Clearing the time keeps a third quick press from pairing with the second: press
                // one stores its time, press two fires and clears, press three counts as a first
                // click again.
                state.last_click.reset();
                // The second press has already published on_press, so both messages go out,
                // on_press first.
                status = merge(status, publish(data_.on_double_click));
            } else {
                state.last_click = now;
            }
            return status;
        }
        case MouseButton::Right:
            return publish(data_.on_right_press);
        case MouseButton::Middle:
            return publish(data_.on_middle_press);
        default:
            return EventStatus::Ignored;
        }
    }
    if (const auto* release = event_as<mouse::ButtonReleased>(event)) {
        switch (release->button) {
        case MouseButton::Left:
            return publish(data_.on_release);
        case MouseButton::Right:
            return publish(data_.on_right_release);
        case MouseButton::Middle:
            return publish(data_.on_middle_release);
        default:
            return EventStatus::Ignored;
        }
    }
    if (const auto* wheel = event_as<mouse::WheelScrolled>(event)) {
        // Without a handler the wheel falls through to Ignored, leaving it to a surrounding scroll
        // area.
        if (data_.on_scroll) {
            shell.publish(data_.on_scroll(wheel->delta));
            return EventStatus::Captured;
        }
    }
    return EventStatus::Ignored;
}

CursorShape MouseAreaWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    const auto inner = Widget::mouse_interaction(tree, node, cursor);
    // The area's own shape is only a fallback for where the content asks for none.
    if (inner != CursorShape::None)
        return inner;
    if (data_.interaction && cursor.is_over(node.bounds))
        return *data_.interaction;
    return CursorShape::None;
}

} // namespace gui
