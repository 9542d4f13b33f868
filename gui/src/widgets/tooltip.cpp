/*
 * Wraps some content and offers a tip as an overlay once the pointer has been over it for a set
 * delay. The content is child 0 and handles layout, drawing and events as if unwrapped; the tip is
 * child 1 and appears only through overlays. on_event keeps the time and decides whether the tip
 * is shown, and overlays reads that decision from TooltipState.
 */
#include "gui/widgets/tooltip.hpp"

#include "single_child.hpp"

#include "gui/widgets/container.hpp"

namespace gui {
namespace {

struct TooltipState : WidgetState {
    // When the current wait began; empty while the pointer is elsewhere. Moves inside the bounds
    // do not restart it, but a press does.
    std::optional<Clock::time_point> resting_since;
    bool shown = false; // decided on events, by the runtime's clock
};

class TooltipWidget final : public Widget {
  public:
    // The box is filled from data_, not from the parameter, which has already been moved from. The
    // order of children_ matters, since the methods below use index 0 for the content and 1 for
    // the tip.
    explicit TooltipWidget(TooltipData data) : data_(std::move(data)) {
        ContainerData box;
        box.content = data_.tip;
        box.padding = data_.padding;
        box.style = data_.style;
        children_[0] = data_.content;
        children_[1] = std::make_shared<ContainerWidget>(std::move(box));
    }
    Length width() const override { return data_.content->width(); }
    Length height() const override { return data_.content->height(); }
    bool is_label() const override { return data_.content->is_label(); }
    std::type_index tag() const override { return typeid(TooltipState); }
    std::shared_ptr<WidgetState> make_state() const override { return std::make_shared<TooltipState>(); }
    std::span<const WidgetPtr> children() const override { return children_; }

    Node layout(Tree& tree, const Limits& limits) const override {
        // Only the content gets a node, so the tip takes no space and node.children has one entry
        // although the tree has two.
        Node child = data_.content->layout(tree.children[0], limits);
        const QSizeF size = child.bounds.size();
        return Node::with_children(size, single_child(std::move(child)));
    }
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        data_.content->draw(tree.children[0], context, node.children[0]);
    }
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        auto& state = tree.state_as<TooltipState>();
        // The content sees the event first, and its status is what the method returns, so the
        // tooltip itself never captures anything.
        const auto status = data_.content->on_event(tree.children[0], event, node.children[0], cursor, shell);
        const bool over = cursor.is_over(node.bounds);
        if (event_as<mouse::CursorMoved>(event) || event_as<mouse::CursorLeft>(event)) {
            // A pointer at rest sends no more moves, so a redraw is requested for the end of the
            // delay to have the check below run again.
            if (over && !state.resting_since) {
                state.resting_since = shell.now();
                shell.request_redraw_at(shell.now() + data_.delay);
            } else if (over && data_.placement == Placement::FollowCursor) {
                shell.request_redraw();
            } else if (!over && state.resting_since) {
                state.resting_since.reset();
                shell.request_redraw();
            }
        } else if (event_as<mouse::ButtonPressed>(event) && state.resting_since) {
            // A press hides the tip until the pointer rests again.
            state.resting_since = shell.now();
            shell.request_redraw_at(shell.now() + data_.delay);
        }
        // With a delay of 500 ms and a wait begun at 1000, the tip is due from 1500 on; the
        // comparison includes the exact moment the redraw was requested for. After a press the
        // elapsed time is zero, which hides the tip for any delay above zero.
        const bool shown = over && state.resting_since && shell.now() - *state.resting_since >= data_.delay;
        if (shown != state.shown) {
            state.shown = shown;
            shell.request_redraw();
        }
        return status;
    }
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        return data_.content->mouse_interaction(tree.children[0], node.children[0], cursor);
    }
    void operate(Tree& tree, const Node& node, Operation& operation) const override {
        operation.traverse([&](Operation& op) { data_.content->operate(tree.children[0], node.children[0], op); });
    }
    void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const override {
        // The content's overlays go in first, whether or not the tip is shown.
        data_.content->overlays(tree.children[0], node.children[0], cursor, out);
        const auto& state = tree.state_as<TooltipState>();
        // shown dates from the last event, so the present cursor is tested again.
        if (!state.shown || !cursor.is_over(node.bounds))
            return;
        OverlayRequest request;
        request.content = children_[1];
        // Points into the tree without owning it, so the tree has to outlive the request.
        request.tree = &tree.children[1];
        request.anchor = node.bounds;
        request.placement = data_.placement;
        request.gap = data_.gap;
        request.cursor = cursor.position;
        request.snap_within_viewport = data_.snap_within_viewport;
        out.push_back(std::move(request));
    }

  private:
    TooltipData data_;
    WidgetPtr children_[2];
};

} // namespace

WidgetPtr tooltip_widget(TooltipData data) {
    return std::make_shared<TooltipWidget>(std::move(data));
}

} // namespace gui
