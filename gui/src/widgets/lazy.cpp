#include "gui/widgets/lazy.hpp"

namespace gui {
namespace {

struct LazyState final : WidgetState {
  std::shared_ptr<const LazyKey> key;
  WidgetPtr content;
  // The ids claimed inside the subtree, claimed again when it is reused.
  std::vector<std::pair<Id, DiffContext::Entry>> ids;
  std::optional<Limits> laid_out_for;
  std::optional<Node> layout;
  bool overlays_known = false;  // the subtree asked for no overlays and nothing changed since
  bool hovered = false;
  bool held = false;  // a button went down inside and has not come up: every move goes in

  void invalidate() {
    layout.reset();
    overlays_known = false;
  }
};

}  // namespace

std::type_index LazyWidget::tag() const { return typeid(LazyState); }
std::shared_ptr<WidgetState> LazyWidget::make_state() const { return std::make_shared<LazyState>(); }

void LazyWidget::diff(Tree& tree, DiffContext& context) const {
  auto& state = tree.state_as<LazyState>();
  tree.children.resize(1);
  if (state.key && state.content && state.key->equals(*key_)) {
    content_ = state.content;
    for (const auto& [id, entry] : state.ids) {
      if (context.claim(id)) context.remember(id, entry);
    }
    return;
  }
  content_ = build_();
  state.key = key_;
  state.content = content_;
  state.invalidate();
  const auto mark = context.mark();
  diff_tree(tree.children[0], *content_, context);
  state.ids = context.remembered_since(mark);
}

Node LazyWidget::layout(Tree& tree, const Limits& limits) const {
  auto& state = tree.state_as<LazyState>();
  if (state.layout && state.laid_out_for == limits) return *state.layout;
  Node content = content_->layout(tree.children[0], limits);
  const QSizeF size = content.bounds.size();
  state.layout = Node::with_children(size, {std::move(content)});
  state.laid_out_for = limits;
  state.overlays_known = false;
  return *state.layout;
}

void LazyWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
  content_->draw(tree.children[0], context, node.children[0]);
}

EventStatus LazyWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                 Shell& shell) const {
  auto& state = tree.state_as<LazyState>();
  const bool over = cursor.is_over(node.bounds);
  if (event_as<mouse::CursorMoved>(event) || event_as<mouse::CursorLeft>(event)) {
    const bool skip = !over && !state.hovered && !state.held;
    state.hovered = over;
    if (skip) return EventStatus::Ignored;
  }
  if (event_as<mouse::ButtonPressed>(event) && over) state.held = true;
  if (event_as<mouse::ButtonReleased>(event)) state.held = false;
  Shell inner(shell.clipboard(), shell.now());
  const auto status = content_->on_event(tree.children[0], event, node.children[0], cursor, inner);
  // A widget that asks to be drawn again changed its state: its layout may have changed too.
  if (inner.redraw_requested()) state.invalidate();
  shell.merge_requests(inner);
  for (auto& message : inner.messages()) shell.publish(std::move(message));
  return status;
}

CursorShape LazyWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
  const auto& state = tree.state_as<LazyState>();
  if (!cursor.is_over(node.bounds) && !state.held) return CursorShape::None;
  return content_->mouse_interaction(tree.children[0], node.children[0], cursor);
}

void LazyWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
  // Operations may focus, scroll or edit inside: the kept layout no longer holds.
  tree.state_as<LazyState>().invalidate();
  content_->operate(tree.children[0], node.children[0], operation);
}

void LazyWidget::overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const {
  auto& state = tree.state_as<LazyState>();
  if (state.overlays_known && !cursor.is_over(node.bounds) && !state.hovered) return;
  const auto before = out.size();
  content_->overlays(tree.children[0], node.children[0], cursor, out);
  state.overlays_known = out.size() == before;
}

bool LazyWidget::blocks_pointer(const Tree& tree, const Node& node, QPointF point) const {
  return content_->blocks_pointer(tree.children[0], node.children[0], point);
}

}  // namespace gui
