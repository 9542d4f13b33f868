/*
 * Runs one window's view: it diffs a new root widget against the kept state tree, lays it out, and
 * then sends events, drawing and operations through the root and its floating overlays. A layout
 * has to follow each rebuild, because the nodes and overlays that the other calls walk come from
 * it. Overlays are stored bottom to top, so drawing goes forward through them while events and
 * cursor shapes go backward. Without a root, the calls after a rebuild return empty results.
 */
#include "gui/user_interface.hpp"

#include <algorithm>

namespace gui {

// The root must not be null, since it is dereferenced for the diff. Overlays of the old view go
// first, so none of them is drawn or gets events before the next layout.
void UserInterface::rebuild(WidgetPtr root) {
    root_ = std::move(root);
    overlays_.clear();
    // State remembered by id in the last rebuild feeds this diff, and what is taken back
    // afterwards feeds the next one.
    DiffContext context(std::move(ids_));
    diff_tree(tree_, *root_, context);
    ids_ = context.take_current();
}

void UserInterface::layout(QSizeF size, const Cursor& cursor) {
    size_ = size;
    if (!root_)
        return;
    Limits limits{QSizeF(0, 0), size, QRectF(QPointF(0, 0), size)};
    node_ = root_->layout(tree_, limits);
    // Widgets place their children relative to themselves. This turns the positions into window
    // coordinates, and must come before the overlays are placed, as they are requested from these
    // nodes.
    make_absolute(node_, QPointF(0, 0));
    place_overlays(cursor);
}

void UserInterface::place_overlays(const Cursor& cursor) {
    overlays_.clear();
    std::vector<OverlayRequest> requests;
    root_->overlays(tree_, node_, cursor, requests);
    for (auto& request : requests) {
        const QRectF a = request.anchor;
        Node node;
        QPointF at;
        // A drop-down with an explicit position skips this branch and is placed like any other
        // overlay.
        if (request.placement == Placement::DropDown && !request.position) {
            node = place_drop_down(request, at);
            make_absolute(node, at);
            overlays_.push_back({std::move(request), std::move(node)});
            continue;
        }
        // Content is laid out before it is placed, because centring it or putting it above or left
        // of the anchor needs its size.
        node = request.content->layout(*request.tree, Limits::up_to(size_));
        const QSizeF s = node.bounds.size();
        if (request.position) {
            at = *request.position;
        } else {
            switch (request.placement) {
            case Placement::Top:
                // With an anchor centred at x 100 whose top is 50, a gap of 4 and content of 40 by
                // 20, this gives (80, 26): the content ends at 46, one gap above the anchor.
                at = QPointF(a.center().x() - s.width() / 2, a.top() - request.gap - s.height());
                break;
            case Placement::Bottom:
                at = QPointF(a.center().x() - s.width() / 2, a.bottom() + request.gap);
                break;
            case Placement::Left:
                at = QPointF(a.left() - request.gap - s.width(), a.center().y() - s.height() / 2);
                break;
            case Placement::Right:
                at = QPointF(a.right() + request.gap, a.center().y() - s.height() / 2);
                break;
            case Placement::DropDown:
                at = QPointF(a.left(), a.bottom());
                break;
            case Placement::FollowCursor: {
                // Without a cursor position the overlay sits over the anchor's centre instead.
                const QPointF c = request.cursor.value_or(a.center());
                at = QPointF(c.x() - s.width() / 2, c.y() - request.gap - s.height());
                break;
            }
            }
        }
        if (request.snap_within_viewport) {
            // In a window 800 wide, content 100 wide asked for at 750 moves to 700. The inner
            // maximum keeps the upper bound from going below zero, which std::clamp does not
            // allow; content larger than the window starts at 0.
            at.setX(std::clamp(at.x(), 0.0, std::max(0.0, size_.width() - s.width())));
            at.setY(std::clamp(at.y(), 0.0, std::max(0.0, size_.height() - s.height())));
        }
        make_absolute(node, at);
        overlays_.push_back({std::move(request), std::move(node)});
    }
}

// Returns the node still relative to its own origin and hands the position back through the second
// argument; the caller makes it absolute. Minimum and maximum width are both the anchor's, so the
// list lines up with its field.
Node UserInterface::place_drop_down(OverlayRequest& request, QPointF& at) const {
    const QRectF a = request.anchor;
    const double width = std::max(0.0, a.width());
    const double below = std::max(0.0, size_.height() - a.bottom() - request.gap);
    const double above = std::max(0.0, a.top() - request.gap);
    // Laid out once, against the roomier side: what fits below goes below; what does not goes over the field
    // when there is more room there, as tall as it needs or as the room is. (A second layout would undo
    // whatever a scrolling list kept of its position.)
    Node node = request.content->layout(*request.tree,
                                        Limits{QSizeF(width, 0), QSizeF(width, std::max(below, above)), std::nullopt});
    const double height = node.bounds.height();
    // Equal room stays below. In a window 600 high with an anchor from 400 to 430 and a gap of 2,
    // there is 168 below and 398 above; a list 250 high goes up and starts at 148.
    const bool up = height > below && above > below;
    const double left = std::clamp(a.left(), 0.0, std::max(0.0, size_.width() - node.bounds.width()));
    at = QPointF(left, up ? a.top() - request.gap - height : a.bottom() + request.gap);
    return node;
}

// The cursor as the view under the overlays sees it: unavailable while any overlay covers it, so
// nothing beneath shows hover or picks the cursor shape.
Cursor UserInterface::base_cursor(const Cursor& cursor) const {
    for (const auto& overlay : overlays_)
        if (cursor.is_over(overlay.node.bounds))
            return Cursor::unavailable();
    return cursor;
}

UserInterface::Outcome UserInterface::dispatch(const Event& event, const Cursor& cursor, Clipboard& clipboard,
                                               Clock::time_point now) {
    Outcome outcome;
    if (!root_)
        return outcome;
    Shell shell(clipboard, now);
    const bool pointer_event = std::holds_alternative<mouse::Event>(event);
    // Overlays first, topmost first; a pointer event one of them takes hides the pointer below.
    Cursor remaining = cursor;
    EventStatus status = EventStatus::Ignored;
    for (auto overlay = overlays_.rbegin(); overlay != overlays_.rend(); ++overlay) {
        // Each overlay gets the event even when one above has captured it; only the cursor it sees
        // changes, and the statuses are merged.
        const auto taken =
            overlay->request.content->on_event(*overlay->request.tree, event, overlay->node, remaining, shell);
        status = merge(status, taken);
        // Merely lying under the cursor is enough to hide it from everything below, even if the
        // overlay ignored the event. A captured pointer event hides it also when the cursor is
        // outside the overlay.
        if (remaining.is_over(overlay->node.bounds) || (pointer_event && taken == EventStatus::Captured))
            remaining = Cursor::unavailable();
    }
    // A key an overlay took (an open list's arrows, Enter or Escape) is its own: the view below, whatever
    // field has the focus there, never sees it.
    const bool key_taken = std::holds_alternative<keyboard::Event>(event) && status == EventStatus::Captured;
    // A captured pointer event still reaches the root, but with the cursor unavailable.
    if (!key_taken)
        status = merge(status, root_->on_event(tree_, event, node_, remaining, shell));
    outcome.status = status;
    outcome.messages = std::move(shell.messages());
    outcome.redraw = shell.redraw_requested();
    outcome.redraw_at = shell.redraw_at();
    outcome.input_method = shell.input_method();
    return outcome;
}

void UserInterface::draw(QPainter& painter, const Cursor& cursor, Clock::time_point now,
                         std::optional<QRectF> area) const {
    if (!root_)
        return;
    const QRectF whole(QPointF(0, 0), size_);
    // Drawing is limited to the given area cut to the window, or to the whole window when no area
    // is given.
    DrawContext context{painter, area ? area->intersected(whole) : whole, Color::black(), base_cursor(cursor), now,
                        whole};
    root_->draw(tree_, context, node_);
    for (const auto& overlay : overlays_) {
        // Overlays see the real cursor, not the one hidden from the root. It is set for each
        // overlay because the context is shared and passed on by reference.
        context.cursor = cursor;
        overlay.request.content->draw(*overlay.request.tree, context, overlay.node);
    }
}

CursorShape UserInterface::mouse_interaction(const Cursor& cursor) const {
    if (!root_)
        return CursorShape::None;
    for (auto overlay = overlays_.rbegin(); overlay != overlays_.rend(); ++overlay) {
        if (!cursor.is_over(overlay->node.bounds))
            continue;
        const auto shape = overlay->request.content->mouse_interaction(*overlay->request.tree, overlay->node, cursor);
        // The topmost overlay under the cursor decides alone. Having no shape of its own becomes
        // the idle shape, so the view below is not asked.
        return shape == CursorShape::None ? CursorShape::Idle : shape;
    }
    return root_->mouse_interaction(tree_, node_, base_cursor(cursor));
}

std::vector<std::any> UserInterface::operate(std::shared_ptr<Operation> operation) {
    std::vector<std::any> messages;
    // Chained operations (reveal → scroll to) run one after another, at most a few deep.
    for (int depth = 0; operation && root_ && depth < 16; ++depth) {
        root_->operate(tree_, node_, *operation);
        for (auto& overlay : overlays_)
            overlay.request.content->operate(*overlay.request.tree, overlay.node, *operation);
        // Finished only after the root and all overlays were visited, so its result can draw on
        // both. A null chain ends the loop, and a chain still going after 16 rounds is dropped.
        OperationOutcome outcome = operation->finish();
        for (auto& m : outcome.messages)
            messages.push_back(std::move(m));
        operation = std::move(outcome.chain);
    }
    return messages;
}

} // namespace gui
