/*
 * Holds the default widget behaviour, which passes each call on to the children, and the diff that
 * carries widget state from one view to the next. Children, state trees and layout nodes are
 * matched by index, so a tree must be diffed against its widget before the other calls walk it.
 * State survives in the same position when the type tag matches, or follows an id to a new
 * position. Children that were not laid out are skipped by drawing, events and the other walks.
 */
#include "gui/widget.hpp"

#include "gui/log.hpp"

#include "widgets/past_edge.hpp"

namespace gui {

// Expects bounds relative to the parent and must run once per layout, as a second run would shift
// everything again. A parent at (10, 20) with a child at (5, 5) puts the child at (15, 25), and
// that corner is the origin for its own children.
void make_absolute(Node& node, QPointF parent_origin) {
    node.bounds.translate(parent_origin);
    for (auto& child : node.children)
        make_absolute(child, node.bounds.topLeft());
}

// Keeps the earliest time asked for, so a later request cannot delay one already made.
void Shell::request_redraw_at(Clock::time_point when) {
    if (!redraw_at_ || when < *redraw_at_)
        redraw_at_ = when;
}

// Only redraw and input method requests are carried over; messages stay in the other shell.
void Shell::merge_requests(const Shell& other) {
    if (other.redraw_now_)
        redraw_now_ = true;
    if (other.redraw_at_)
        request_redraw_at(*other.redraw_at_);
    if (other.input_method_)
        request_input_method(*other.input_method_);
}

// The first widget to claim an id in a pass gets it. For a later one this returns false, and the
// diff then treats it as having no id.
bool DiffContext::claim(const Id& id) {
    if (claimed_.insert(id).second)
        return true;
    log_line("widget id " + id.to_string() + " is used twice in one view; the second widget keeps no state by that id");
    return false;
}

const DiffContext::Entry* DiffContext::previous(const Id& id) const {
    auto found = previous_.find(id);
    return found == previous_.end() ? nullptr : &found->second;
}

// The mark is an index into the order list, so this copies what was remembered from that point on.
// Ids with no current entry are skipped, and a mark at or past the end gives an empty list.
std::vector<std::pair<Id, DiffContext::Entry>> DiffContext::remembered_since(std::size_t mark) const {
    std::vector<std::pair<Id, Entry>> entries;
    for (std::size_t i = mark; i < order_.size(); ++i) {
        if (auto found = current_.find(order_[i]); found != current_.end())
            entries.emplace_back(found->first, found->second);
    }
    return entries;
}

void diff_tree(Tree& tree, const Widget& widget, DiffContext& context) {
    const std::type_index tag = widget.tag();
    const auto id = widget.id();
    const bool keyed = id && context.claim(*id);
    if (keyed) {
        // State is adopted only from a widget with the same tag, and only if there was any.
        if (const auto* previous = context.previous(*id); previous && previous->tag == tag && previous->state) {
            // If the state comes from another position, the children here belonged to a different
            // widget and must not be kept. When a widget with an id moves from slot 0 to slot 2,
            // slot 2 takes its state and starts with fresh children.
            if (tree.tag != tag || tree.state != previous->state)
                tree.children.clear();
            tree.tag = tag;
            tree.state = previous->state;
        }
    }
    // A void tag means the widget has no state, so a missing state alone does not force a reset
    // then. State adopted above passes this check untouched.
    if (tree.tag != tag || (!tree.state && tag != typeid(void))) {
        tree.tag = tag;
        tree.state = widget.make_state();
        tree.children.clear();
    }
    widget.diff(tree, context);
    // Remembered last, so the entry holds the state really in use, whether kept, adopted or newly
    // made.
    if (keyed)
        context.remember(*id, {tag, tree.state});
}

void diff_children(Tree& tree, std::span<const WidgetPtr> children, DiffContext& context) {
    // Matching is by position: surplus trees at the end lose their state, and added ones start
    // empty and are filled by the diff.
    tree.children.resize(children.size());
    for (std::size_t i = 0; i < children.size(); ++i)
        diff_tree(tree.children[i], *children[i], context);
}

void Widget::diff(Tree& tree, DiffContext& context) const {
    diff_children(tree, children(), context);
}

void Widget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto kids = children();
    for (std::size_t i = 0; i < kids.size() && i < node.children.size(); ++i) {
        const Node& child = node.children[i];
        if (!child.laid_out)
            continue;
        const bool seen = child.bounds.intersects(context.viewport);
        if (!seen && !laid_out_past_right_edge(context, node, child))
            continue;
        // A child that overflows this box (a row whose room ran out) covers its neighbours: its texts beyond the
        // box count as cut.
        const std::optional<QRectF> saved_whole = context.whole_area;
        // Half a unit of overhang is tolerated: in a box 100 wide, a child ending at 100.4 still
        // counts as inside, one ending at 101 does not.
        if (context.whole_area && !node.bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(child.bounds))
            context.whole_area = context.whole_area->intersected(node.bounds);
        if (seen)
            kids[i]->draw(tree.children[i], context, child);
        else
            draw_unseen_for_clip_report(*kids[i], tree.children[i], context, child);
        // Restored so that the narrowing for one child does not reach its siblings.
        context.whole_area = saved_whole;
    }
}

EventStatus Widget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                             Shell& shell) const {
    EventStatus status = EventStatus::Ignored;
    const auto kids = children();
    for (std::size_t i = 0; i < kids.size() && i < node.children.size(); ++i) {
        if (!node.children[i].laid_out)
            continue;
        // A capture does not stop the loop; later children still see the event.
        status = merge(status, kids[i]->on_event(tree.children[i], event, node.children[i], cursor, shell));
    }
    return status;
}

CursorShape Widget::mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const {
    const auto kids = children();
    // Goes backward because later children are drawn over earlier ones; the first with a shape
    // wins.
    for (std::size_t i = kids.size(); i-- > 0;) {
        if (i >= node.children.size() || !node.children[i].laid_out)
            continue;
        const auto shape = kids[i]->mouse_interaction(tree.children[i], node.children[i], cursor);
        if (shape != CursorShape::None)
            return shape;
    }
    return CursorShape::None;
}

void Widget::operate(Tree& tree, const Node& node, Operation& operation) const {
    const auto kids = children();
    // The callback refers to locals of this call, so it has to run before the call returns.
    operation.traverse([&](Operation& op) {
        for (std::size_t i = 0; i < kids.size() && i < node.children.size(); ++i) {
            if (node.children[i].laid_out)
                kids[i]->operate(tree.children[i], node.children[i], op);
        }
    });
}

// Requests are appended in child order, which later puts those of later children on top.
void Widget::overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const {
    const auto kids = children();
    for (std::size_t i = 0; i < kids.size() && i < node.children.size(); ++i) {
        if (node.children[i].laid_out)
            kids[i]->overlays(tree.children[i], node.children[i], cursor, out);
    }
}

// By default no point is blocked, and the children are not asked.
bool Widget::blocks_pointer(const Tree&, const Node&, QPointF) const {
    return false;
}

} // namespace gui
