/*
 * Builds a clickable button around one content element. The typed builder collects settings in a
 * ButtonData and drops the message type by storing the message in a std::any; converting the
 * builder to an Element copies that data into a ButtonWidget, which works without knowing Message.
 * The widget's methods are const, so what changes between events has to live in the Tree they are
 * given, not in the widget.
 */
#pragma once

#include "gui/element.hpp"
#include "gui/style.hpp"

#include <functional>

namespace gui {

using ButtonStyleFunction = std::function<ButtonStyle(ButtonStatus)>;

// The toolkit's plain look for buttons.
ButtonStyle default_button_style(ButtonStatus status);

struct ButtonData {
    WidgetPtr content;
    std::optional<std::any> on_press; // absent: the button is disabled
    Padding padding = Padding::symmetric(5, 10);
    Length width = Length::shrink();
    Length height = Length::shrink();
    ButtonStyleFunction style = default_button_style;
};

// Publishes its message when the left button is pressed and released on it.
class ButtonWidget final : public Widget {
  public:
    explicit ButtonWidget(ButtonData data) : data_(std::move(data)) {}
    Length width() const override { return data_.width; }
    Length height() const override { return data_.height; }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    // A one-item span over the content member itself, so it points into this widget and must not
    // outlive it.
    std::span<const WidgetPtr> children() const override { return {&data_.content, 1}; }
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;

    ButtonStatus status(const Tree& tree, const Node& node, const Cursor& cursor) const;

  private:
    ButtonData data_;
};

template <class Message> class Button {
  public:
    explicit Button(Element<Message> content) { data_.content = content.widget(); }
    Button& on_press(Message message) {
        // The any holds exactly the type Message, and std::any converts nothing: whoever unpacks
        // it has to cast to that same type.
        data_.on_press = std::any(std::move(message));
        return *this;
    }
    Button& on_press_maybe(std::optional<Message> message) {
        if (message) {
            data_.on_press = std::any(std::move(*message));
        } else {
            // An empty optional clears a message set earlier, so the last call wins: on_press(m)
            // followed by on_press_maybe(std::nullopt) leaves the button disabled.
            data_.on_press.reset();
        }
        return *this;
    }
    Button& padding(float all) {
        data_.padding = Padding::all(all);
        return *this;
    }
    Button& padding(Padding padding) {
        data_.padding = padding;
        return *this;
    }
    Button& width(Length width) {
        data_.width = width;
        return *this;
    }
    Button& height(Length height) {
        data_.height = height;
        return *this;
    }
    // An empty function replaces the default style too; it does not bring the default back.
    Button& style(ButtonStyleFunction style) {
        data_.style = std::move(style);
        return *this;
    }
    // Copies the data instead of moving it, so a builder can be converted repeatedly and later
    // setter calls do not reach widgets already made. Those widgets share one content widget.
    operator Element<Message>() const { return Element<Message>(std::make_shared<ButtonWidget>(data_)); }

  private:
    ButtonData data_;
};

template <class Message> Button<Message> button(Element<Message> content) {
    return Button<Message>(std::move(content));
}

} // namespace gui
