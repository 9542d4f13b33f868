/*
 * Wraps one piece of content and turns pointer activity over it into application messages. The
 * MouseArea builder gathers the handlers in a MouseAreaData, storing each typed message as
 * std::any, and its conversion to Element copies that data into a shared MouseAreaWidget. The
 * widget's methods are const, so whatever has to last from one event to the next cannot be kept in
 * the widget's own members. Size and label status are those of the content.
 */
#pragma once

#include "gui/element.hpp"

#include <functional>

namespace gui {

// Messages are type-erased here, so that the widget itself needs no template. An empty optional or
// function means that the application set nothing for that activity.
struct MouseAreaData {
    WidgetPtr content;
    std::optional<std::any> on_press;        // left button
    std::optional<std::any> on_release;      // left button
    std::optional<std::any> on_double_click; // left button
    std::optional<std::any> on_right_press;
    std::optional<std::any> on_right_release;
    std::optional<std::any> on_middle_press;
    std::optional<std::any> on_middle_release;
    std::optional<std::any> on_enter;
    std::optional<std::any> on_exit;
    std::function<std::any(QPointF)> on_move; // position relative to the area
    std::function<std::any(ScrollDelta)> on_scroll;
    std::optional<CursorShape> interaction;
};

// Turns pointer activity over its content into messages. Presses inside are captured; moves,
// enters and exits are not.
class MouseAreaWidget final : public Widget {
  public:
    explicit MouseAreaWidget(MouseAreaData data) : data_(std::move(data)) {}
    Length width() const override { return data_.content->width(); }
    Length height() const override { return data_.content->height(); }
    bool is_label() const override { return data_.content->is_label(); }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    // The span points at the member itself, without a copy, so it is valid only while this widget
    // lives.
    std::span<const WidgetPtr> children() const override { return {&data_.content, 1}; }
    Node layout(Tree& tree, const Limits& limits) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;

  private:
    MouseAreaData data_;
};

template <class Message> class MouseArea {
  public:
    explicit MouseArea(Element<Message> content) { data_.content = content.widget(); }
    // The message is fixed when the view is built, and a second call replaces the first. on_move
    // and on_scroll take functions instead, because their messages depend on the event.
    MouseArea& on_press(Message m) {
        data_.on_press = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_release(Message m) {
        data_.on_release = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_double_click(Message m) {
        data_.on_double_click = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_right_press(Message m) {
        data_.on_right_press = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_right_release(Message m) {
        data_.on_right_release = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_middle_press(Message m) {
        data_.on_middle_press = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_middle_release(Message m) {
        data_.on_middle_release = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_enter(Message m) {
        data_.on_enter = std::any(std::move(m));
        return *this;
    }
    MouseArea& on_exit(Message m) {
        data_.on_exit = std::any(std::move(m));
        return *this;
    }
    template <class F> MouseArea& on_move(F f) {
        // The result is converted to Message before it goes into std::any. std::any remembers the
        // exact type, so a value merely convertible to Message would otherwise fail an any_cast to
        // Message.
        data_.on_move = [f = std::move(f)](QPointF p) { return std::any(Message(f(p))); };
        return *this;
    }
    template <class F> MouseArea& on_scroll(F f) {
        data_.on_scroll = [f = std::move(f)](ScrollDelta d) { return std::any(Message(f(d))); };
        return *this;
    }
    MouseArea& interaction(CursorShape shape) {
        data_.interaction = shape;
        return *this;
    }
    // Copies the data, so the builder can be changed and converted again without touching a widget
    // it already made.
    operator Element<Message>() const { return Element<Message>(std::make_shared<MouseAreaWidget>(data_)); }

  private:
    MouseAreaData data_;
};

template <class Message> MouseArea<Message> mouse_area(Element<Message> content) {
    return MouseArea<Message>(std::move(content));
}

} // namespace gui
