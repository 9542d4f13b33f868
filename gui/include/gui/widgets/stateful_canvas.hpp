#pragma once

// A canvas for views that draw for themselves and answer the pointer and keys: its state (of
// the caller's type) is kept in the widget tree across view rebuilds, events change it, and the
// drawing reads it.

#include "gui/element.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

namespace gui {

// An event as the canvas sees it: the pointer relative to its top-left corner (absent when
// the pointer is outside the window or covered by a layer above), and whether it is over the
// canvas. Keyboard and input-method events arrive only while the canvas has the key focus.
struct CanvasInput {
    const Event& event;
    std::optional<QPointF> position;
    bool over = false;
    bool focused = false;
    QSizeF size;
};

template <class Message> struct CanvasReply {
    std::optional<Message> message;
    bool capture = false; // take the event: widgets below and listeners of free events miss it
    bool redraw = false;  // the state changed without a message (hover, drag feedback)

    static CanvasReply ignored() { return {}; }
    static CanvasReply captured() { return {std::nullopt, true, false}; }
    static CanvasReply publish(Message message) { return {std::move(message), true, false}; }
};

// The type-erased form the widget runs.
struct CanvasProgram {
    std::type_index state_type = typeid(void);
    std::function<std::shared_ptr<void>()> make_state;
    std::function<void(const void* state, QPainter& painter, const QRectF& bounds)> draw;
    std::function<CanvasReply<std::any>(void* state, const CanvasInput& input)> on_event;
    std::function<CursorShape(const void* state, QPointF position)> interaction;
    Length width = Length::fill();
    Length height = Length::fill();
    std::optional<Id> id;
    bool focusable = false;
};

WidgetPtr make_stateful_canvas(CanvasProgram program);

template <class Message, class State> class StatefulCanvas {
  public:
    explicit StatefulCanvas(std::function<void(const State&, QPainter&, const QRectF&)> draw) {
        program_.state_type = typeid(State);
        program_.make_state = [] { return std::static_pointer_cast<void>(std::make_shared<State>()); };
        program_.draw = [draw = std::move(draw)](const void* state, QPainter& painter, const QRectF& bounds) {
            draw(*static_cast<const State*>(state), painter, bounds);
        };
    }
    // The state a canvas starts with (the first time it appears at its place or id).
    StatefulCanvas& initial(State state) {
        program_.make_state = [state = std::move(state)] {
            return std::static_pointer_cast<void>(std::make_shared<State>(state));
        };
        return *this;
    }
    StatefulCanvas& on_event(std::function<CanvasReply<Message>(State&, const CanvasInput&)> handle) {
        program_.on_event = [handle = std::move(handle)](void* state, const CanvasInput& input) {
            CanvasReply<Message> reply = handle(*static_cast<State*>(state), input);
            CanvasReply<std::any> erased{std::nullopt, reply.capture, reply.redraw};
            if (reply.message)
                erased.message = std::any(std::move(*reply.message));
            return erased;
        };
        return *this;
    }
    StatefulCanvas& interaction(std::function<CursorShape(const State&, QPointF)> shape) {
        program_.interaction = [shape = std::move(shape)](const void* state, QPointF at) {
            return shape(*static_cast<const State*>(state), at);
        };
        return *this;
    }
    StatefulCanvas& width(Length width) {
        program_.width = width;
        return *this;
    }
    StatefulCanvas& height(Length height) {
        program_.height = height;
        return *this;
    }
    StatefulCanvas& id(Id id) {
        program_.id = std::move(id);
        return *this;
    }
    // Takes the key focus when pressed (and through gui::focus(id)); loses it to a press elsewhere.
    StatefulCanvas& focusable(bool on = true) {
        program_.focusable = on;
        return *this;
    }
    operator Element<Message>() const { return Element<Message>(make_stateful_canvas(program_)); }

  private:
    CanvasProgram program_;
};

template <class Message, class State>
StatefulCanvas<Message, State> stateful_canvas(std::function<void(const State&, QPainter&, const QRectF&)> draw) {
    return StatefulCanvas<Message, State>(std::move(draw));
}

} // namespace gui
