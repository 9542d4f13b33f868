/*
 * Declares widgets that hold other widgets and change how they meet events, plus templates that
 * build them as typed elements. The two pass-through wrappers borrow their content's tag, state
 * and children, so they take the content's place in the state tree. The input-method anchor and
 * the help marker have state types of their own and list what they hold as children. Callbacks
 * that produce the owner's message are wrapped to return std::any in the templates, which keeps
 * the widget classes free of the message type.
 */
#pragma once

#include <ui/help_tip_state.hpp>

#include <gui/gui.hpp>

#include <functional>
#include <memory>
#include <optional>

// Widgets that wrap others: the help marker with its card, wheel-notch interception, the input-method
// anchor of custom text surfaces, and the guard that keeps Command-chord text out of fields.
namespace ui {

// A widget that is its content in everything but the events it exists for; it adds no level to the
// widget-state tree.
class PassThroughWidget : public gui::Widget {
  public:
    // content must not be null: the forwarding methods dereference it unchecked.
    explicit PassThroughWidget(gui::WidgetPtr content) : content_(std::move(content)) {}
    gui::Length width() const override { return content_->width(); }
    gui::Length height() const override { return content_->height(); }
    // Tag, state, children and diff are forwarded as a set. They have to describe the same widget,
    // or the state stored for the content would be matched with the wrong type or compared with
    // the wrong children. Adding or removing a wrapper leaves the reported tag unchanged.
    std::type_index tag() const override { return content_->tag(); }
    std::shared_ptr<gui::WidgetState> make_state() const override { return content_->make_state(); }
    std::optional<gui::Id> id() const override { return content_->id(); }
    std::span<const gui::WidgetPtr> children() const override { return content_->children(); }
    void diff(gui::Tree& tree, gui::DiffContext& context) const override { content_->diff(tree, context); }
    // The node returned is the content's own, with none added around it, so draw, operate and
    // overlays can hand the node they receive straight to content_.
    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override {
        return content_->layout(tree, limits);
    }
    void draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const override {
        content_->draw(tree, context, node);
    }
    gui::CursorShape mouse_interaction(const gui::Tree& tree, const gui::Node& node,
                                       const gui::Cursor& cursor) const override {
        return content_->mouse_interaction(tree, node, cursor);
    }
    void operate(gui::Tree& tree, const gui::Node& node, gui::Operation& operation) const override {
        content_->operate(tree, node, operation);
    }
    void overlays(gui::Tree& tree, const gui::Node& node, const gui::Cursor& cursor,
                  std::vector<gui::OverlayRequest>& out) const override {
        content_->overlays(tree, node, cursor, out);
    }

  protected:
    // Protected so that subclasses can reach the content from on_event, which this class does not
    // forward.
    gui::WidgetPtr content_;
};

// Takes notched-wheel scrolling (counted in lines, vertical only) away from its content and reports it
// to the owner; pixel scrolling and horizontal turns pass through.
class WheelNotchesWidget final : public PassThroughWidget {
  public:
    WheelNotchesWidget(gui::WidgetPtr content, std::function<std::any(float x, float y)> on_wheel, bool passthrough)
        : PassThroughWidget(std::move(content)), on_wheel_(std::move(on_wheel)), passthrough_(passthrough) {}
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;

  private:
    // Yields the owner's message inside a std::any, so this class need not know the message type.
    std::function<std::any(float, float)> on_wheel_;
    bool passthrough_;
};

// The explicit conversion to Message matters because std::any remembers the exact type put in: if
// on_wheel returned something merely convertible to Message, storing that directly would make a
// later any_cast to Message fail. on_wheel must be copyable, as std::function demands, and
// callable as const, since the lambda is not mutable.
template <class Message, class F>
gui::Element<Message> wheel_notches(gui::Element<Message> content, F on_wheel, bool passthrough) {
    return gui::Element<Message>(std::make_shared<WheelNotchesWidget>(
        content.widget(), [f = std::move(on_wheel)](float x, float y) { return std::any(Message(f(x, y))); },
        passthrough));
}

// Hands a text field every key press, but without the text that a Command chord types.
class CommandTextGuardWidget final : public PassThroughWidget {
  public:
    using PassThroughWidget::PassThroughWidget;
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;
};

// The guard takes no callback and has no state type, so the field's own tag and state are what the
// tree sees.
template <class Message> gui::Element<Message> ignore_application_command_text(gui::Element<Message> field) {
    return gui::Element<Message>(std::make_shared<CommandTextGuardWidget>(field.widget()));
}

// Connects a custom-drawn text surface to the system input method: where the caret is, what is being
// composed, and one owner message per committed text.
struct ImeAnchorState final : gui::WidgetState {
    // These values live in the state and not in the widget, whose methods are const and which has
    // no mutable members.
    std::optional<gui::input_method::Preedit> composition;
    std::optional<float> text_size;
};

// Unlike the pass-through wrappers, this widget is a level of its own in the state tree: its state
// is an ImeAnchorState and the content is its single child. The content's state therefore sits one
// level further down, and a method that passes work on to the content has to step down to that
// child first.
class ImeAnchorWidget final : public gui::Widget {
  public:
    ImeAnchorWidget(gui::WidgetPtr content, std::function<std::any(std::string)> on_commit, std::optional<QRectF> caret,
                    gui::InputPurpose purpose, std::optional<float> text_size)
        : content_(std::move(content)), on_commit_(std::move(on_commit)), caret_(caret), purpose_(purpose),
          text_size_(text_size) {}

    gui::Length width() const override { return content_->width(); }
    gui::Length height() const override { return content_->height(); }
    std::type_index tag() const override { return typeid(ImeAnchorState); }
    std::shared_ptr<gui::WidgetState> make_state() const override { return std::make_shared<ImeAnchorState>(); }
    // The span views the member itself, so it is valid only while this widget lives.
    std::span<const gui::WidgetPtr> children() const override { return {&content_, 1}; }
    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override;
    void draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const override;
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;
    gui::CursorShape mouse_interaction(const gui::Tree& tree, const gui::Node& node,
                                       const gui::Cursor& cursor) const override;
    void operate(gui::Tree& tree, const gui::Node& node, gui::Operation& operation) const override;
    void overlays(gui::Tree& tree, const gui::Node& node, const gui::Cursor& cursor,
                  std::vector<gui::OverlayRequest>& out) const override;

  private:
    gui::WidgetPtr content_;
    std::function<std::any(std::string)> on_commit_;
    std::optional<QRectF> caret_;
    gui::InputPurpose purpose_;
    std::optional<float> text_size_;
};

// Converts the callback's result to Message for the same reason as wheel_notches. The text arrives
// by value and is moved on, so on_commit can keep it without a copy. caret and text_size may each
// be empty.
template <class Message, class F>
gui::Element<Message> ime_anchor(gui::Element<Message> content, F on_commit, std::optional<QRectF> caret,
                                 gui::InputPurpose purpose, std::optional<float> text_size) {
    return gui::Element<Message>(std::make_shared<ImeAnchorWidget>(
        content.widget(),
        [f = std::move(on_commit)](std::string text) { return std::any(Message(f(std::move(text)))); }, caret, purpose,
        text_size));
}

// A help marker that opens its card after a rest, keeps it while the pointer travels onto it, and pins it
// when clicked. It publishes no messages.
struct HelpTipState final : gui::WidgetState {
    // A new marker starts idle. phase and suppressed are both inputs and results of
    // help_tip::step, so the two belong together when a step is stored.
    help_tip::Phase phase = help_tip::phase::Idle{};
    std::optional<QRectF> card_bounds;
    // step sets this when a click on the marker unpins the card, so that the card does not reopen
    // while the pointer stays there; leaving the marker clears it.
    bool suppressed = false;
};

class HelpTipWidget final : public gui::Widget {
  public:
    HelpTipWidget(gui::WidgetPtr idle, gui::WidgetPtr active, gui::WidgetPtr card, float width)
        : children_{std::move(idle), std::move(active), std::move(card)}, width_(width) {}

    // Size comes from the idle marker alone, so the reported lengths do not depend on the phase.
    gui::Length width() const override { return children_[0]->width(); }
    gui::Length height() const override { return children_[0]->height(); }
    std::type_index tag() const override { return typeid(HelpTipState); }
    std::shared_ptr<gui::WidgetState> make_state() const override { return std::make_shared<HelpTipState>(); }
    std::span<const gui::WidgetPtr> children() const override { return children_; }
    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override;
    void draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const override;
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;
    gui::CursorShape mouse_interaction(const gui::Tree& tree, const gui::Node& node,
                                       const gui::Cursor& cursor) const override;
    // Operations stop here and reach none of the three children.
    void operate(gui::Tree&, const gui::Node&, gui::Operation&) const override {}
    void overlays(gui::Tree& tree, const gui::Node& node, const gui::Cursor& cursor,
                  std::vector<gui::OverlayRequest>& out) const override;

  private:
    // Index 0 is the idle marker, 1 the active one and 2 the card; the order is fixed by the
    // constructor, and width() and height() rely on it.
    std::array<gui::WidgetPtr, 3> children_;
    float width_;
};

template <class Message>
gui::Element<Message> help_tip_element(gui::Element<Message> idle, gui::Element<Message> active,
                                       gui::Element<Message> card, float width) {
    return gui::Element<Message>(std::make_shared<HelpTipWidget>(idle.widget(), active.widget(), card.widget(), width));
}

} // namespace ui
