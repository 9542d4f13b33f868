/*
 * Adapts a CanvasProgram, a set of caller-supplied functions and settings, to the widget
 * interface. The caller's state is held type-erased inside CanvasState, next to the focus flag,
 * and is passed as a raw pointer to the draw, event and interaction functions. Events update focus
 * first, then reach the program, whose reply decides on message, redraw and capture.
 */
#include "gui/widgets/stateful_canvas.hpp"

#include <QPainter>

namespace gui {

namespace stateful_canvas_detail {

struct CanvasState final : WidgetState, FocusTarget {
    // Null when the program makes no state; drawing, events and pointer shape then skip the
    // program altogether.
    std::shared_ptr<void> user;
    bool focused = false;
    bool is_focused() const override { return focused; }
    void focus() override { focused = true; }
    void unfocus() override { focused = false; }
};

class StatefulCanvasWidget final : public Widget {
  public:
    explicit StatefulCanvasWidget(CanvasProgram program) : program_(std::move(program)) {}
    Length width() const override { return program_.width; }
    Length height() const override { return program_.height; }
    // The caller's state type: a canvas of another type at the same place starts afresh instead
    // of reading state it does not own.
    std::type_index tag() const override { return program_.state_type; }
    // The result is a CanvasState whatever type tag() names, which is what the other methods read
    // back.
    std::shared_ptr<WidgetState> make_state() const override {
        auto state = std::make_shared<CanvasState>();
        if (program_.make_state)
            state->user = program_.make_state();
        return state;
    }
    std::optional<Id> id() const override { return program_.id; }

    Node layout(Tree&, const Limits& limits) const override {
        // There is no content to measure, so the size given for it is zero and only the program's
        // lengths and the limits count.
        return Node::leaf(limits.resolve(program_.width, program_.height, QSizeF(0, 0)));
    }

    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        const auto& state = tree.state_as<CanvasState>();
        if (!program_.draw || !state.user)
            return;
        context.painter.save();
        context.painter.setClipRect(node.bounds, Qt::IntersectClip);
        // The program paints in the widget's surrounding coordinates and must place itself by
        // these bounds, whereas events and pointer shape use positions relative to the top left.
        program_.draw(state.user.get(), context.painter, node.bounds);
        context.painter.restore();
    }

    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        auto& state = tree.state_as<CanvasState>();
        const bool over = cursor.is_over(node.bounds);
        // A press inside takes focus and one outside drops it. This runs before the program is
        // called, so its input already shows the new focus.
        if (program_.focusable && event_as<mouse::ButtonPressed>(event)) {
            if (over != state.focused)
                shell.request_redraw();
            state.focused = over;
        }
        const bool keys =
            std::holds_alternative<keyboard::Event>(event) || std::holds_alternative<input_method::Event>(event);
        // Keyboard and input method events reach the program only while focused; pointer events
        // arrive even from outside, marked by the over flag.
        if (keys && !state.focused)
            return EventStatus::Ignored;
        if (!program_.on_event || !state.user)
            return EventStatus::Ignored;
        std::optional<QPointF> position;
        // Can be negative or beyond the size when the pointer is outside, and is empty when there
        // is no pointer position.
        if (cursor.position)
            position = *cursor.position - node.bounds.topLeft();
        const CanvasInput input{event, position, over, state.focused, node.bounds.size()};
        CanvasReply<std::any> reply = program_.on_event(state.user.get(), input);
        if (reply.message) {
            shell.publish(std::move(*reply.message));
            // A message implies a redraw, even when the reply did not ask for one.
            shell.request_redraw();
        } else if (reply.redraw) {
            shell.request_redraw();
        }
        return reply.capture ? EventStatus::Captured : EventStatus::Ignored;
    }

    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        const auto& state = tree.state_as<CanvasState>();
        if (!program_.interaction || !state.user || !cursor.is_over(node.bounds))
            return CursorShape::None;
        return program_.interaction(state.user.get(), *cursor.position - node.bounds.topLeft());
    }

    void operate(Tree& tree, const Node& node, Operation& operation) const override {
        // Only a focusable canvas offers its state as a focus target, so operations can move focus
        // to or from it; otherwise it counts as a plain container.
        if (program_.focusable)
            operation.focusable(program_.id, node.bounds, tree.state_as<CanvasState>());
        else
            operation.container(program_.id, node.bounds);
    }

  private:
    CanvasProgram program_;
};

} // namespace stateful_canvas_detail

WidgetPtr make_stateful_canvas(CanvasProgram program) {
    return std::make_shared<stateful_canvas_detail::StatefulCanvasWidget>(std::move(program));
}

} // namespace gui
