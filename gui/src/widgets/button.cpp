/*
 * Wraps one content widget in a padded, styled box that publishes a message when a left press and
 * its release both happen over it. Layout measures the content and adds padding, draw picks the
 * style from the current status, and on_event moves the pressed flag. That flag lives in the
 * tree's ButtonState, not in the widget, and both drawing and events read it. Without on_press the
 * button counts as disabled.
 */
#include "gui/widgets/button.hpp"

#include "single_child.hpp"

#include "gui/clip_report.hpp"
#include "gui/widgets/container.hpp"

#include <algorithm>

namespace gui {
namespace {

struct ButtonState : WidgetState {
    bool pressed = false;
};

} // namespace

ButtonStyle default_button_style(ButtonStatus status) {
    ButtonStyle style;
    style.border = Border{Color::rgb8(90, 90, 90), 1.0f, Radius::all(3.0f)};
    switch (status) {
    case ButtonStatus::Active:
        style.background = Color::rgb8(225, 225, 225);
        break;
    case ButtonStatus::Hovered:
        style.background = Color::rgb8(210, 210, 210);
        break;
    case ButtonStatus::Pressed:
        style.background = Color::rgb8(190, 190, 190);
        break;
    case ButtonStatus::Disabled:
        style.background = Color::rgb8(235, 235, 235);
        style.text_color = Color::rgb8(150, 150, 150);
        break;
    }
    return style;
}

std::type_index ButtonWidget::tag() const {
    return typeid(ButtonState);
}
std::shared_ptr<WidgetState> ButtonWidget::make_state() const {
    return std::make_shared<ButtonState>();
}

Node ButtonWidget::layout(Tree& tree, const Limits& limits) const {
    Limits outer = limits;
    // A fixed size caps the limits before the padding comes off, so the content is measured
    // against the button's real inside.
    if (data_.width.kind() == Length::Kind::Fixed)
        outer = outer.with_max_width(outer.resolve_width(data_.width));
    if (data_.height.kind() == Length::Kind::Fixed)
        outer = outer.with_max_height(outer.resolve_height(data_.height));
    Limits inner = outer.shrink(data_.padding);
    // The content may be smaller than the button's minimum; outer still holds that minimum for the
    // button's own size.
    inner.min = QSizeF(0, 0);
    // A label keeps its whole line: where the room is short the button grows past it (and the row around it
    // gives way or reports the cut) rather than wrapping or cutting its label.
    std::optional<Node> whole_label;
    if (data_.content->is_label()) {
        // Measured without a width limit to learn the full line. With a fixed width of 100 and 20
        // of horizontal padding, the room is 80: a label 95 wide is kept whole, while one of 80.4
        // passes the half-unit tolerance and is laid out again below within the normal limits.
        Limits natural = inner;
        natural.max.setWidth(unbounded);
        Node measured = data_.content->layout(tree.children[0], natural);
        if (measured.bounds.width() > inner.max.width() + 0.5)
            whole_label = std::move(measured);
    }
    Node child = whole_label ? std::move(*whole_label) : data_.content->layout(tree.children[0], inner);
    const QSizeF content(child.bounds.width() + data_.padding.horizontal(),
                         child.bounds.height() + data_.padding.vertical());
    child.move_to(QPointF(data_.padding.left, data_.padding.top));
    QSizeF size = outer.resolve(data_.width, data_.height, content);
    // This is what lets the button grow: the label of 95 with 20 of padding makes it 115 wide,
    // although its fixed width is 100.
    size.setWidth(std::max(size.width(), content.width()));
    return Node::with_children(size, single_child(std::move(child)));
}

ButtonStatus ButtonWidget::status(const Tree& tree, const Node& node, const Cursor& cursor) const {
    if (!data_.on_press)
        return ButtonStatus::Disabled;
    // Tested before the hover, so a held button keeps its pressed look while the pointer is
    // dragged off it.
    if (tree.state_as<ButtonState>().pressed)
        return ButtonStatus::Pressed;
    return cursor.is_over(node.bounds) ? ButtonStatus::Hovered : ButtonStatus::Active;
}

void ButtonWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const ButtonStyle style = data_.style(status(tree, node, context.cursor));
    draw_box(context.painter, node.bounds, style.background, style.border, style.shadow);
    // The context goes on to other widgets, so the colour is put back once the content is drawn.
    const Color saved = context.text_color;
    context.text_color = style.text_color;
    const ClipPathSegment segment("button");
    data_.content->draw(tree.children[0], context, node.children[0]);
    context.text_color = saved;
}

EventStatus ButtonWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                   Shell& shell) const {
    // The base handler goes first; what it captures never reaches the press logic below.
    if (Widget::on_event(tree, event, node, cursor, shell) == EventStatus::Captured)
        return EventStatus::Captured;
    auto& state = tree.state_as<ButtonState>();
    if (const auto* press = event_as<mouse::ButtonPressed>(event)) {
        if (press->button == MouseButton::Left && data_.on_press && cursor.is_over(node.bounds)) {
            state.pressed = true;
            shell.request_redraw();
            return EventStatus::Captured;
        }
    } else if (const auto* release = event_as<mouse::ButtonReleased>(event)) {
        // A release counts only after a press that began here. It is captured even when the
        // pointer has moved away, but then publishes nothing, which lets the user back out of a
        // click.
        if (release->button == MouseButton::Left && state.pressed) {
            state.pressed = false;
            shell.request_redraw();
            if (data_.on_press && cursor.is_over(node.bounds))
                shell.publish(*data_.on_press);
            return EventStatus::Captured;
        }
    } else if (event_as<mouse::CursorLeft>(event)) {
        // Forgets the press, so a later release is ignored and publishes nothing.
        state.pressed = false;
    }
    return EventStatus::Ignored;
}

CursorShape ButtonWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    // A cursor shape that the base class finds takes precedence over the button's own pointer.
    const auto inner = Widget::mouse_interaction(tree, node, cursor);
    if (inner != CursorShape::None)
        return inner;
    if (data_.on_press && cursor.is_over(node.bounds))
        return CursorShape::Pointer;
    return CursorShape::None;
}

} // namespace gui
