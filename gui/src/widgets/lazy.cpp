#include "gui/widgets/lazy.hpp"

#include "single_child.hpp"
#include "visible_layout.hpp"

#include "gui/operation.hpp"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace gui {
namespace {

struct LazyState final : WidgetState {
    std::shared_ptr<const LazyKey> key;
    WidgetPtr content;
    // The ids claimed inside the subtree, claimed again when it is reused.
    std::vector<std::pair<Id, DiffContext::Entry>> ids;
    std::optional<Limits> laid_out_for;
    std::optional<Node> layout;
    bool layout_sees_visible = false; // the layout depended on the visible part of its room
    bool overlays_known = false;      // the subtree asked for no overlays and nothing changed since
    bool hovered = false;
    bool held = false; // a button went down inside and has not come up: every move goes in
    // The subtree's last drawing, painted again while nothing in it changed.
    QImage picture;
    QPointF picture_fraction;
    Color picture_text;
    bool picture_valid = false;

    void invalidate() {
        layout.reset();
        overlays_known = false;
        picture_valid = false;
    }
};

// Room around the bounds for what widgets draw past them (shadows, focus rings).
constexpr int picture_margin = 16;
// Larger subtrees are drawn directly: their picture would cost more memory than it saves time.
constexpr double largest_picture_area = 2'000'000.0;

// Exact comparisons: Qt's own are fuzzy and never equal for an unbounded side (inf - inf is not a number),
// which is what a scrollable offers its content.
bool same_size(QSizeF a, QSizeF b) {
    return a.width() == b.width() && a.height() == b.height();
}
bool same_visible(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->x() == b->x() && a->y() == b->y() && same_size(a->size(), b->size());
}

QPointF fraction_of(QPointF p) {
    return {p.x() - std::floor(p.x()), p.y() - std::floor(p.y())};
}

// Focus changes the look of a widget (its caret, its ring); focusing a focused field moves its caret.
class WatchedFocus final : public FocusTarget {
  public:
    WatchedFocus(FocusTarget& target, bool& changed) : target_(target), changed_(changed) {}
    bool is_focused() const override { return target_.is_focused(); }
    void focus() override {
        changed_ = true;
        target_.focus();
    }
    void unfocus() override {
        changed_ = changed_ || target_.is_focused();
        target_.unfocus();
    }

  private:
    FocusTarget& target_;
    bool& changed_;
};

class WatchedEdit final : public TextEditTarget {
  public:
    WatchedEdit(TextEditTarget& target, bool& changed) : target_(target), changed_(changed) {}
    void select_all() override {
        changed_ = true;
        target_.select_all();
    }
    void move_cursor_to_end() override {
        changed_ = true;
        target_.move_cursor_to_end();
    }
    void move_cursor_to_front() override {
        changed_ = true;
        target_.move_cursor_to_front();
    }

  private:
    TextEditTarget& target_;
    bool& changed_;
};

// Passes an operation on and notes whether it changed a widget it visited. A scroll target is handed on
// as it is, since operations look for the list behind it (scroll to a row); its offset tells of a change.
class WatchedOperation final : public Operation {
  public:
    WatchedOperation(Operation& inner, bool& changed) : inner_(inner), changed_(changed) {}
    void traverse(const std::function<void(Operation&)>& children) override {
        inner_.traverse([&](Operation& op) {
            if (&op == &inner_) {
                children(*this);
                return;
            }
            WatchedOperation nested(op, changed_);
            children(nested);
        });
    }
    void container(const std::optional<Id>& id, const QRectF& bounds) override { inner_.container(id, bounds); }
    void scrollable(const std::optional<Id>& id, const QRectF& bounds, const QRectF& content, QPointF translation,
                    ScrollTarget& target) override {
        const QPointF before = target.offset();
        inner_.scrollable(id, bounds, content, translation, target);
        changed_ = changed_ || target.offset() != before;
    }
    void focusable(const std::optional<Id>& id, const QRectF& bounds, FocusTarget& target) override {
        WatchedFocus watched(target, changed_);
        inner_.focusable(id, bounds, watched);
    }
    void text_input(const std::optional<Id>& id, const QRectF& bounds, TextEditTarget& target) override {
        WatchedEdit watched(target, changed_);
        inner_.text_input(id, bounds, watched);
    }
    void text(const std::optional<Id>& id, const QRectF& bounds, std::string_view text) override {
        inner_.text(id, bounds, text);
    }
    OperationOutcome finish() override { return inner_.finish(); }

  private:
    Operation& inner_;
    bool& changed_;
};

} // namespace

std::type_index LazyWidget::tag() const {
    return typeid(LazyState);
}
std::shared_ptr<WidgetState> LazyWidget::make_state() const {
    return std::make_shared<LazyState>();
}

void LazyWidget::diff(Tree& tree, DiffContext& context) const {
    auto& state = tree.state_as<LazyState>();
    tree.children.resize(1);
    if (state.key && state.content && state.key->equals(*key_)) {
        content_ = state.content;
        for (const auto& [id, entry] : state.ids) {
            if (context.claim(id))
                context.remember(id, entry);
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
    // A subtree that laid out everything whatever was in view keeps its layout while a scrollable around
    // it scrolls: only the visible part of the room moved.
    const auto same_room = [&](const Limits& kept) {
        return same_size(kept.min, limits.min) && same_size(kept.max, limits.max) &&
               (!state.layout_sees_visible || same_visible(kept.visible, limits.visible));
    };
    if (state.layout && state.laid_out_for && same_room(*state.laid_out_for)) {
        if (state.layout_sees_visible)
            ++detail::visible_dependent_layouts;
        return *state.layout;
    }
    const std::size_t dependent_before = detail::visible_dependent_layouts;
    Node content = content_->layout(tree.children[0], limits);
    state.layout_sees_visible = detail::visible_dependent_layouts != dependent_before;
    const QSizeF size = content.bounds.size();
    state.layout = Node::with_children(size, single_child(std::move(content)));
    state.laid_out_for = limits;
    state.overlays_known = false;
    state.picture_valid = false;
    return *state.layout;
}

void LazyWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    auto& state = tree.state_as<LazyState>();
    const QRectF bounds = node.bounds;
    QPainter& painter = context.painter;
    // The hover look follows the pointer, so a subtree under it is drawn directly, as is one that
    // is cut by the viewport, too large, or drawn through a transformation other than a move.
    const bool keep = !context.cursor.is_over(bounds) && !state.held && !bounds.isEmpty() &&
                      context.viewport.contains(bounds) && bounds.width() * bounds.height() <= largest_picture_area &&
                      painter.transform().type() <= QTransform::TxTranslate && painter.device() != nullptr;
    if (!keep) {
        state.picture_valid = false;
        content_->draw(tree.children[0], context, node.children[0]);
        return;
    }
    const QPointF origin(std::floor(bounds.left()) - picture_margin, std::floor(bounds.top()) - picture_margin);
    const QSize size(static_cast<int>(std::ceil(bounds.right() - origin.x())) + picture_margin,
                     static_cast<int>(std::ceil(bounds.bottom() - origin.y())) + picture_margin);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const bool fresh = state.picture_valid && state.picture_fraction == fraction_of(bounds.topLeft()) &&
                       state.picture_text == context.text_color &&
                       state.picture.deviceIndependentSize().toSize() == size &&
                       state.picture.devicePixelRatioF() == ratio;
    if (!fresh) {
        state.picture = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        state.picture.setDevicePixelRatio(ratio);
        state.picture.fill(Qt::transparent);
        QPainter picture_painter(&state.picture);
        picture_painter.setRenderHints(painter.renderHints());
        picture_painter.translate(-origin);
        DrawContext inner{picture_painter, bounds, context.text_color, context.cursor, context.now, context.whole_area};
        content_->draw(tree.children[0], inner, node.children[0]);
        state.picture_fraction = fraction_of(bounds.topLeft());
        state.picture_text = context.text_color;
        state.picture_valid = true;
    }
    painter.drawImage(origin, state.picture);
}

EventStatus LazyWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                 Shell& shell) const {
    auto& state = tree.state_as<LazyState>();
    const bool over = cursor.is_over(node.bounds);
    if (event_as<mouse::CursorMoved>(event) || event_as<mouse::CursorLeft>(event)) {
        const bool skip = !over && !state.hovered && !state.held;
        state.hovered = over;
        if (skip)
            return EventStatus::Ignored;
    }
    if (event_as<mouse::ButtonPressed>(event) && over)
        state.held = true;
    if (event_as<mouse::ButtonReleased>(event))
        state.held = false;
    Shell inner(shell.clipboard(), shell.now());
    const auto status = content_->on_event(tree.children[0], event, node.children[0], cursor, inner);
    // A widget that asks to be drawn again changed its state: its layout may have changed too.
    if (inner.redraw_requested())
        state.invalidate();
    shell.merge_requests(inner);
    for (auto& message : inner.messages())
        shell.publish(std::move(message));
    return status;
}

CursorShape LazyWidget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    const auto& state = tree.state_as<LazyState>();
    if (!cursor.is_over(node.bounds) && !state.held)
        return CursorShape::None;
    return content_->mouse_interaction(tree.children[0], node.children[0], cursor);
}

void LazyWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    // Most operations only look (bounds, texts, the focused widget) or act on a widget elsewhere: the kept
    // layout and picture stay unless one of them scrolled, focused or edited a widget inside.
    bool changed = false;
    WatchedOperation watched(operation, changed);
    content_->operate(tree.children[0], node.children[0], watched);
    if (changed)
        tree.state_as<LazyState>().invalidate();
}

void LazyWidget::overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const {
    auto& state = tree.state_as<LazyState>();
    if (state.overlays_known && !cursor.is_over(node.bounds) && !state.hovered)
        return;
    const auto before = out.size();
    content_->overlays(tree.children[0], node.children[0], cursor, out);
    state.overlays_known = out.size() == before;
}

bool LazyWidget::blocks_pointer(const Tree& tree, const Node& node, QPointF point) const {
    return content_->blocks_pointer(tree.children[0], node.children[0], point);
}

} // namespace gui
