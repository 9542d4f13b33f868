/*
 * Wraps other widgets to change what events they receive or to add behaviour around them. Two
 * wrappers hand their own tree and node straight to the content after catching wheel steps or
 * stripping typed text; the input-method one keeps its content in child slot 0, so its forwarded
 * calls must step down to that slot. The help tip advances a phase on mouse and redraw events, and
 * that phase selects the marker's look and whether a card overlay is requested. Tip and card layer
 * share one HelpTipState: the card's layout writes its bounds there and the tip's later events
 * read them.
 */
#include <ui/wrappers.hpp>

namespace ui {

using namespace gui;

EventStatus WheelNotchesWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                         Shell& shell) const {
    if (const auto* wheel = event_as<mouse::WheelScrolled>(event)) {
        const auto& d = wheel->delta;
        // Only a purely vertical step counted in lines, with the pointer over the widget, is
        // taken; a pixel delta, or one such as x = 1, y = 2, goes on to the content, as does
        // everything while passthrough_ is set.
        if (d.unit == ScrollDelta::Unit::Lines && d.x == 0 && d.y != 0 && !passthrough_ &&
            cursor.is_over(node.bounds)) {
            shell.publish(on_wheel_(0.0f, d.y));
            return EventStatus::Captured;
        }
    }
    return content_->on_event(tree, event, node, cursor, shell);
}

EventStatus CommandTextGuardWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                             Shell& shell) const {
    if (const auto* key = event_as<keyboard::KeyPressed>(event);
        key && !key->text.empty() && key->modifiers.command()) {
        keyboard::KeyPressed without_text = *key;
        // Key and modifiers stay as they were, so the content can still match a shortcut, but it
        // finds no text to insert. The event is const, hence the copy.
        without_text.text.clear();
        return content_->on_event(tree, Event(keyboard::Event(without_text)), node, cursor, shell);
    }
    return content_->on_event(tree, event, node, cursor, shell);
}

Node ImeAnchorWidget::layout(Tree& tree, const Limits& limits) const {
    Node content = content_->layout(tree.children[0], limits);
    const QSizeF size = content.bounds.size();
    return Node::with_children(size, {std::move(content)});
}

void ImeAnchorWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    content_->draw(tree.children[0], context, node.children[0]);
}

CursorShape ImeAnchorWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    return content_->mouse_interaction(tree.children[0], node.children[0], cursor);
}

void ImeAnchorWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    operation.traverse([&](Operation& op) { content_->operate(tree.children[0], node.children[0], op); });
}

void ImeAnchorWidget::overlays(Tree& tree, const Node& node, const Cursor& cursor,
                               std::vector<OverlayRequest>& out) const {
    content_->overlays(tree.children[0], node.children[0], cursor, out);
}

EventStatus ImeAnchorWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                      Shell& shell) const {
    auto forward = [&] { return content_->on_event(tree.children[0], event, node.children[0], cursor, shell); };
    // With no caret the widget is transparent: input-method events go to the content too, and the
    // state is left untouched.
    if (!caret_)
        return forward();
    auto& state = tree.state_as<ImeAnchorState>();
    if (event_as<input_method::Opened>(event) || event_as<input_method::Closed>(event)) {
        // Opening or closing the input method ends whatever was being composed. The content is not
        // told, since the function returns before forwarding.
        state.composition.reset();
        shell.request_redraw();
        return EventStatus::Ignored;
    }
    if (const auto* preedit = event_as<input_method::Preedit>(event)) {
        // Stored rather than sent at once, because the request to the shell is made only on a
        // redraw, which is asked for here.
        state.composition = *preedit;
        state.text_size = text_size_;
        shell.request_redraw();
        return EventStatus::Ignored;
    }
    if (const auto* commit = event_as<input_method::Commit>(event)) {
        state.composition.reset();
        shell.request_redraw();
        if (commit->text.empty())
            return EventStatus::Ignored;
        shell.publish(on_commit_(commit->text));
        return EventStatus::Captured;
    }
    // This runs before the content gets the same event, so the wrapper's request is the earlier
    // one. The caret is relative to the node: a node at (100, 40) with a caret at (5, 2) asks for
    // (105, 42).
    if (event_as<window::RedrawRequested>(event)) {
        // The first request of a frame wins; Shell keeps the earliest one.
        shell.request_input_method(InputMethodRequest{
            QRectF(node.bounds.x() + caret_->x(), node.bounds.y() + caret_->y(), caret_->width(), caret_->height()),
            purpose_, state.composition, state.composition ? state.text_size : std::nullopt});
    }
    return forward();
}

namespace {

// The floating card of a help tip. Laid out against the whole window, it places itself by the tip's
// rules and records where it went, so the tip can tell when the pointer is over it.
class HelpCardLayer final : public Widget {
  public:
    HelpCardLayer(WidgetPtr card, std::shared_ptr<HelpTipState> state, QRectF marker, float width)
        : card_(std::move(card)), state_(std::move(state)), marker_(marker), width_(width) {}

    std::span<const WidgetPtr> children() const override { return {&card_, 1}; }

    Node layout(Tree& tree, const Limits& limits) const override {
        const QSizeF window = limits.max;
        // The card may take its own width or the window's, whichever is less: a width_ of 300 in a
        // window 240 wide is limited to 240.
        Node card = card_->layout(
            tree, Limits{{0, 0}, {std::min<double>(width_, window.width()), window.height()}, std::nullopt});
        const QSizeF size = card.bounds.size();
        const auto at = help_tip::place({marker_.x(), marker_.y(), marker_.width(), marker_.height()}, size.width(),
                                        size.height(), window.width(), window.height());
        // The tip reads these bounds on its later events; without them the card would never count
        // as hovered.
        state_->card_bounds = QRectF(QPointF(at.x, at.y), size);
        Node node = Node::with_children(size, {std::move(card)});
        node.bounds.moveTopLeft(QPointF(at.x, at.y));
        return node;
    }
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        DrawContext inner{context.painter, node.bounds, context.text_color, context.cursor, context.now};
        card_->draw(tree, inner, node.children[0]);
    }
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        // The card handles the event first, but a press over it is reported as captured even when
        // the card ignored it.
        EventStatus status = card_->on_event(tree, event, node.children[0], cursor, shell);
        if (event_as<mouse::ButtonPressed>(event) && cursor.is_over(node.bounds))
            return EventStatus::Captured;
        return status;
    }
    // The card's state is this layer's own tree, not a child of it: operations (a text search, a focus) reach
    // the card as drawing and events do.
    void operate(Tree& tree, const Node& node, Operation& operation) const override {
        card_->operate(tree, node.children[0], operation);
    }
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        if (!cursor.is_over(node.bounds))
            return CursorShape::None;
        const CursorShape shape = card_->mouse_interaction(tree, node.children[0], cursor);
        return shape == CursorShape::None ? CursorShape::Idle : shape;
    }

  private:
    WidgetPtr card_;
    std::shared_ptr<HelpTipState> state_;
    QRectF marker_;
    float width_;
};

} // namespace

// Both looks are laid out each time and the idle one sets the size, so switching between them
// moves nothing around the tip. The card, child 2, is laid out by the overlay instead.
Node HelpTipWidget::layout(Tree& tree, const Limits& limits) const {
    Node idle = children_[0]->layout(tree.children[0], limits);
    Node active = children_[1]->layout(tree.children[1], limits);
    const QSizeF size = idle.bounds.size();
    return Node::with_children(size, {std::move(idle), std::move(active)});
}

void HelpTipWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<HelpTipState>();
    if (help_tip::is_visible(state.phase))
        children_[1]->draw(tree.children[1], context, node.children[1]);
    else
        children_[0]->draw(tree.children[0], context, node.children[0]);
}

EventStatus HelpTipWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                    Shell& shell) const {
    auto& state = tree.state_as<HelpTipState>();
    // Escape closes an open card and goes no further: the card is the innermost thing open.
    if (const auto* key = event_as<keyboard::KeyPressed>(event); key && key->key.is_named(NamedKey::Escape)) {
        if (!help_tip::is_visible(state.phase))
            return EventStatus::Ignored;
        // It stays shut while the pointer rests on the marker, as after a second click.
        state.phase = help_tip::phase::Idle{};
        state.suppressed = true;
        state.card_bounds.reset();
        shell.request_redraw();
        return EventStatus::Captured;
    }
    const bool mouse = std::holds_alternative<mouse::Event>(event);
    // Redraws are let through beside mouse events because a timed wait can end on one, with the
    // pointer at rest.
    if (!mouse && !event_as<window::RedrawRequested>(event))
        return EventStatus::Ignored;
    const bool was_visible = help_tip::is_visible(state.phase);
    help_tip::Facts facts;
    facts.over_marker = cursor.is_over(node.bounds);
    // card_bounds is empty until the overlay has been laid out, so a card just made visible cannot
    // yet be hovered.
    facts.over_card = was_visible && state.card_bounds && cursor.is_over(*state.card_bounds);
    const auto* press = event_as<mouse::ButtonPressed>(event);
    facts.clicked = press && press->button == MouseButton::Left;

    const auto step = help_tip::step(state.phase, state.suppressed, shell.now(), facts);
    state.phase = step.phase;
    state.suppressed = step.suppressed;
    const bool visible = help_tip::is_visible(state.phase);
    if (!visible)
        state.card_bounds.reset();
    if (visible != was_visible)
        shell.request_redraw();
    // A phase that waits for a time asks for a redraw then, which brings the next step even if no
    // mouse event comes.
    if (auto wake = help_tip::wake_at(state.phase))
        shell.request_redraw_at(*wake);
    return step.click_consumed ? EventStatus::Captured : EventStatus::Ignored;
}

CursorShape HelpTipWidget::mouse_interaction(const Tree&, const Node& node, const Cursor& cursor) const {
    return cursor.is_over(node.bounds) ? CursorShape::Pointer : CursorShape::None;
}

void HelpTipWidget::overlays(Tree& tree, const Node& node, const Cursor&, std::vector<OverlayRequest>& out) const {
    if (!help_tip::is_visible(tree.state_as<HelpTipState>().phase))
        return;
    auto state = std::static_pointer_cast<HelpTipState>(tree.state);
    OverlayRequest request;
    // The layer is built anew for each request, so what must last lives in the tip's own tree: its
    // state, shared by pointer, and child 2 for the card.
    request.content = std::make_shared<HelpCardLayer>(children_[2], std::move(state), node.bounds, width_);
    request.tree = &tree.children[2];
    request.anchor = node.bounds;
    // The layer places itself during layout, so the overlay's own position stays at the origin and
    // snapping is off.
    request.position = QPointF(0, 0);
    request.snap_within_viewport = false;
    out.push_back(std::move(request));
}

} // namespace ui
