/*
 * Wraps a ready-made button in a widget that adds keyboard focus and leaves size and pointer
 * handling to the button. The widget holds only fixed data; whether it has the focus is in a
 * KeyButtonState in the widget tree. `operate` hands that state to the running operation, which
 * can set or clear the focus. `on_event` and `draw` then read the same flag, to publish the press
 * message and to paint the ring.
 */
#pragma once

// A button the keyboard reaches: the Tab walk of its scope focuses it, Enter or Space presses it, and a ring
// shows where the focus is. The pointer works on the button inside as before; a press of it anywhere takes
// the ring away. Its state is kept by its id, so the focus stays on it while the page around it changes.

#include <gui/gui.hpp>

#include <QPainter>
#include <QPen>

#include <any>
#include <optional>

namespace studio::app {

class KeyButtonWidget final : public gui::Widget {
  public:
    KeyButtonWidget(gui::Id id, gui::WidgetPtr button, std::optional<std::any> on_press, gui::Color ring)
        : id_(std::move(id)), button_(std::move(button)), on_press_(std::move(on_press)), ring_(ring) {}
    gui::Length width() const override { return button_->width(); }
    gui::Length height() const override { return button_->height(); }
    std::type_index tag() const override;
    std::shared_ptr<gui::WidgetState> make_state() const override;
    std::optional<gui::Id> id() const override { return id_; }
    // The span points at the member itself, so it is valid only while this widget lives. The one
    // entry matches `tree.children[0]` in `layout`.
    std::span<const gui::WidgetPtr> children() const override { return {&button_, 1}; }
    void diff(gui::Tree& tree, gui::DiffContext& context) const override;
    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override;
    void draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const override;
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;
    void operate(gui::Tree& tree, const gui::Node& node, gui::Operation& operation) const override;

  private:
    gui::Id id_;
    gui::WidgetPtr button_;
    std::optional<std::any> on_press_; // absent: the button is disabled and the walk passes it by
    gui::Color ring_;
};

// The widget is no template, so the typed message travels as a `std::any` that holds a `Message`.
// Without `on_press` the optional stays empty, which is how the widget knows it is disabled.
template <class Message>
gui::Element<Message> key_button(gui::Id id, gui::Element<Message> button, std::optional<Message> on_press,
                                 gui::Color ring) {
    std::optional<std::any> message;
    if (on_press)
        message = std::any(std::move(*on_press));
    return gui::Element<Message>(
        std::make_shared<KeyButtonWidget>(std::move(id), button.widget(), std::move(message), ring));
}

namespace key_button_detail {

// Being widget state and focus target in one, it can be passed straight to `operation.focusable`,
// and what the walk sets is what drawing and key handling see.
struct KeyButtonState final : gui::WidgetState, gui::FocusTarget {
    explicit KeyButtonState(gui::Id id) : owner(std::move(id)) {}
    // The id of the button this state was made for; `diff` compares it with the current widget's
    // id.
    gui::Id owner;
    bool focused = false;
    bool is_focused() const override { return focused; }
    void focus() override { focused = true; }
    void unfocus() override { focused = false; }
};

// Control, Alt and Meta rule a press out, so shortcuts built on Enter or Space go on to other
// handling. Shift is not looked at: Shift+Enter presses too.
inline bool presses(const gui::Event& event) {
    const auto* keyboard = std::get_if<gui::keyboard::Event>(&event);
    const auto* press = keyboard ? std::get_if<gui::keyboard::KeyPressed>(keyboard) : nullptr;
    if (press == nullptr || press->modifiers.control || press->modifiers.alt || press->modifiers.meta)
        return false;
    return press->key.is_named(gui::NamedKey::Enter) || press->key.is_named(gui::NamedKey::Space);
}

} // namespace key_button_detail

// The same for every key button whatever its id, so the tag cannot tell two of them apart; `diff`
// does that by the owner.
inline std::type_index KeyButtonWidget::tag() const {
    return typeid(KeyButtonWidget);
}

inline std::shared_ptr<gui::WidgetState> KeyButtonWidget::make_state() const {
    return std::make_shared<key_button_detail::KeyButtonState>(id_);
}

inline void KeyButtonWidget::diff(gui::Tree& tree, gui::DiffContext& context) const {
    // A button new to the page may stand where another one stood: it starts unfocused rather than with the
    // other one's focus.
    if (tree.state_as<key_button_detail::KeyButtonState>().owner != id_)
        tree.state = make_state();
    gui::Widget::diff(tree, context);
}

// The button gets the limits unchanged and its size becomes this widget's size. No room is set
// aside for the ring, which is drawn outside the bounds.
inline gui::Node KeyButtonWidget::layout(gui::Tree& tree, const gui::Limits& limits) const {
    gui::Node child = button_->layout(tree.children[0], limits);
    const QSizeF size = child.bounds.size();
    std::vector<gui::Node> children;
    children.push_back(std::move(child));
    return gui::Node::with_children(size, std::move(children));
}

inline void KeyButtonWidget::draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const {
    gui::Widget::draw(tree, context, node);
    // `on_press_` is checked as well because a button disabled while focused keeps its flag until
    // the next `operate`.
    if (!tree.state_as<key_button_detail::KeyButtonState>().focused || !on_press_)
        return;
    QPainter& painter = context.painter;
    // Save and restore keep the pen, brush and antialiasing from leaking into whatever is painted
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgbF(ring_.r, ring_.g, ring_.b, ring_.a));
    pen.setWidthF(2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Two pixels out on each side: a 100 by 30 button at (10, 10) gets a 104 by 34 ring at (8, 8).
    // The 2 wide pen is centred on that outline, so it covers from 1 to 3 pixels outside the
    // button.
    painter.drawRoundedRect(node.bounds.adjusted(-2, -2, 2, 2), 5, 5);
    painter.restore();
}

inline gui::EventStatus KeyButtonWidget::on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                                                  const gui::Cursor& cursor, gui::Shell& shell) const {
    auto& state = tree.state_as<key_button_detail::KeyButtonState>();
    // Comes before the button's own handling: a captured key press never reaches the button
    // inside.
    if (state.focused && on_press_ && key_button_detail::presses(event)) {
        shell.publish(*on_press_);
        return gui::EventStatus::Captured;
    }
    // The cursor's position is not checked, so a press beside the button clears the focus too. The
    // event is not captured here and still goes on to the button below.
    if (const auto* mouse = std::get_if<gui::mouse::Event>(&event);
        mouse && std::holds_alternative<gui::mouse::ButtonPressed>(*mouse) && state.focused) {
        state.focused = false;
        shell.request_redraw();
    }
    return gui::Widget::on_event(tree, event, node, cursor, shell);
}

inline void KeyButtonWidget::operate(gui::Tree& tree, const gui::Node& node, gui::Operation& operation) const {
    auto& state = tree.state_as<key_button_detail::KeyButtonState>();
    // A disabled button is not offered to the operation and also loses its focus, so it does not
    // come back with an old ring once it is enabled again.
    if (on_press_)
        operation.focusable(id_, node.bounds, state);
    else
        state.focused = false;
    gui::Widget::operate(tree, node, operation);
}

} // namespace studio::app
