/*
 * Wraps a widget so that the messages it publishes pass through a function before the surrounding
 * widgets get them. Event handling collects the content's messages in a separate Shell and
 * publishes the converted ones to the outer Shell. Overlay contents are wrapped with the same
 * function, so their messages are converted too. The other calls go on with the same tree and
 * node, and compose chains two such functions into one.
 */
#include "gui/element.hpp"
#include "gui/log.hpp"

#include <typeinfo>

namespace gui {
namespace {

// Adds no level to the state tree: every call but event handling goes straight to the content.
class MapWidget final : public Widget {
  public:
    MapWidget(WidgetPtr content, AnyMapper mapper) : content_(std::move(content)), mapper_(std::move(mapper)) {}

    Length width() const override { return content_->width(); }
    bool is_label() const override { return content_->is_label(); }
    Length height() const override { return content_->height(); }
    // Tag and state are the content's own, so the content finds the state type it expects in the
    // tree node it shares with this wrapper.
    std::type_index tag() const override { return content_->tag(); }
    std::shared_ptr<WidgetState> make_state() const override { return content_->make_state(); }
    std::optional<Id> id() const override { return content_->id(); }
    std::span<const WidgetPtr> children() const override { return content_->children(); }
    void diff(Tree& tree, DiffContext& context) const override { content_->diff(tree, context); }
    Node layout(Tree& tree, const Limits& limits) const override { return content_->layout(tree, limits); }
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        content_->draw(tree, context, node);
    }
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        // With the outer Shell, the content's messages would reach the parent unconverted.
        Shell inner(shell.clipboard(), shell.now());
        const auto status = content_->on_event(tree, event, node, cursor, inner);
        // Carries over what the content asked for besides messages; those follow one by one below.
        shell.merge_requests(inner);
        for (auto& message : inner.messages()) {
            // Caught inside the loop, so a message the mapper cannot cast is dropped alone and the
            // ones after it are still published.
            try {
                shell.publish(mapper_(std::move(message)));
            } catch (const std::bad_any_cast&) {
                log_line("a widget published a message of the wrong type; it was dropped");
            }
        }
        return status;
    }
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        return content_->mouse_interaction(tree, node, cursor);
    }
    void operate(Tree& tree, const Node& node, Operation& operation) const override {
        content_->operate(tree, node, operation);
    }
    void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const override {
        const auto first = out.size();
        content_->overlays(tree, node, cursor, out);
        // The list may already hold requests of other widgets. Only those the content added, from
        // first on, are wrapped; the earlier ones are not this mapper's to convert.
        for (auto i = first; i < out.size(); ++i)
            out[i].content = map_widget(out[i].content, mapper_);
    }
    bool blocks_pointer(const Tree& tree, const Node& node, QPointF point) const override {
        return content_->blocks_pointer(tree, node, point);
    }

  private:
    WidgetPtr content_;
    AnyMapper mapper_;
};

} // namespace

WidgetPtr map_widget(WidgetPtr content, AnyMapper mapper) {
    return std::make_shared<MapWidget>(std::move(content), std::move(mapper));
}

// Runs first, then second on its result: if first turns A into B and second B into C, the outcome
// turns A into C. An empty mapper counts as no conversion and yields the other one, so two empty
// ones give an empty one.
AnyMapper compose(AnyMapper first, AnyMapper second) {
    if (!first)
        return second;
    if (!second)
        return first;
    return [first = std::move(first), second = std::move(second)](std::any message) {
        return second(first(std::move(message)));
    };
}

} // namespace gui
