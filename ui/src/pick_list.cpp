/*
 * Draws a drop-down choice field with its floating list, and derives their colours from a theme.
 * The field keeps the open flag and the shaped labels in its tree state; a left press flips the
 * flag, and while it is set overlays() requests a layer that shares the field's data, list widget
 * and state. The rows publish an internal pick, which the layer intercepts: it closes the list and
 * publishes what on_select returns for that index. The highlight lives in the rows' own state,
 * where the field sets it on opening and both pointer and keys move it.
 */
#include <algorithm>
#include <cmath>
#include <ui/pick_list.hpp>

namespace ui {

using namespace gui;

float relative_luminance(Color color) {
    return 0.2126f * color.r + 0.7152f * color.g + 0.0722f * color.b;
}

// Full green scores 0.7152 and so gives the light base, while full red scores 0.2126 and gives the
// dark one.
BaseTheme base_for(Color surface) {
    return relative_luminance(surface) < 0.5f ? BaseTheme::Dark : BaseTheme::Light;
}

// Moves red, green and blue the given fraction of the way but keeps the alpha of `from`: a channel
// at 0.2 blended toward 1.0 by 0.12 becomes 0.296. The amount is not clamped, so callers keep it
// between 0 and 1.
Color blend_toward(Color from, Color to, float amount) {
    return Color{from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
                 from.b + (to.b - from.b) * amount, from.a};
}

DropdownTheme DropdownTheme::from(const core::theme::Theme& theme) {
    return DropdownTheme{
        base_for(to_gui(theme.surface)), to_gui(theme.fg),       to_gui(theme.muted), to_gui(theme.accent),
        to_gui(theme.surface),           to_gui(theme.surface_2)};
}

DropdownTheme DropdownTheme::fallback(BaseTheme base) {
    // The toolkit's plain look: black on white fields with its blue selection colour, or the same inverted.
    const Color blue = Color::rgb8(80, 140, 240);
    if (base == BaseTheme::Light)
        return DropdownTheme{base, Color::black(), Color::rgb8(128, 128, 128),
                             blue, Color::white(), Color::rgb8(240, 240, 240)};
    return DropdownTheme{base, Color::rgb8(230, 230, 230), Color::rgb8(150, 150, 150),
                         blue, Color::rgb8(32, 34, 37),    Color::rgb8(44, 46, 51)};
}

PickListFieldStyle DropdownTheme::field(PickListStatus status) const {
    const Radius corners = Radius::all(4.0f);
    switch (status) {
    case PickListStatus::Active:
        return {surface_2, Border{accent.scale_alpha(0.35f), 1.0f, corners}, fg, muted};
    case PickListStatus::Hovered:
        return {blend_toward(surface_2, accent, 0.12f), Border{accent, 1.0f, corners}, fg, accent};
    // Opened leaves the switch for the return below it, which also gives the function a result
    // after the last case.
    case PickListStatus::Opened:
        break;
    }
    return {blend_toward(surface_2, accent, 0.18f), Border{accent, 1.0f, corners}, fg, accent};
}

// The layer's layout reads this border's width to inset the rows and to work out the list's
// height, so a change here moves the rows as well as the outline.
PickListMenuStyle DropdownTheme::list() const {
    return {surface, Border{accent, 1.0f, Radius::all(4.0f)}, fg, accent, accent.scale_alpha(0.18f), Shadow{}};
}

// Starts from the toolkit's style and replaces only the scroller colours and corner radii. Because
// the axis is compared too, hovering or dragging one bar leaves the other at its resting alpha of
// 0.1.
ScrollableStyle DropdownTheme::scrollbar(ScrollableStatus status) const {
    ScrollableStyle style = default_scrollable_style(status);
    auto scroller = [&](ScrollbarAxis axis) {
        if (status.axis == axis && status.kind == ScrollableStatus::Kind::Hovered)
            return fg.scale_alpha(0.32f);
        if (status.axis == axis && status.kind == ScrollableStatus::Kind::Dragged)
            return accent.scale_alpha(0.55f);
        return fg.scale_alpha(0.1f);
    };
    style.vertical_rail.scroller = scroller(ScrollbarAxis::Vertical);
    style.vertical_rail.scroller_border.radius = Radius::all(2.0f);
    style.horizontal_rail.scroller = scroller(ScrollbarAxis::Horizontal);
    style.horizontal_rail.scroller_border.radius = Radius::all(2.0f);
    return style;
}

PickListMetrics PickListMetrics::at(float s) {
    const float size = 14 * s;
    return PickListMetrics{size, 1.3f * size, Padding::symmetric(5 * s, 8 * s), 0.9f * size};
}

namespace {

Paragraph one_line(std::string text, float size) {
    TextParams params;
    params.size = size;
    // The same 1.3 as in PickListMetrics::at, so a label's line is as high as the metrics say;
    // change the two together.
    params.line_height = LineHeight::relative(1.3f);
    params.wrapping = Wrapping::None;
    return Paragraph({Span(std::move(text))}, params);
}

// Shapes the labels again only when they or their size changed.
void shape_labels(const PickListData& data, std::vector<std::string>& shaped, float& shaped_size,
                  std::vector<Paragraph>& paragraphs) {
    if (shaped == data.labels && shaped_size == data.metrics.text_size)
        return;
    paragraphs.clear();
    for (const auto& label : data.labels)
        paragraphs.push_back(one_line(label, data.metrics.text_size));
    // These copies are what the next call compares against, so they must be updated together with
    // the paragraphs or stale shapes would be kept.
    shaped = data.labels;
    shaped_size = data.metrics.text_size;
}

// What a row of the list publishes; the list layer turns it into the host's message and closes the list.
struct Picked {
    // Position in PickListData::labels; row_at has checked it against the label count before it is
    // published.
    std::size_t index;
};

// Kept in the tree because the widget itself holds nothing but the shared data. The highlight is
// copied from the field's selection without a range check, so code that uses it as an index has to
// compare it with the label count first.
struct OptionsState final : WidgetState {
    std::optional<std::size_t> highlighted;
    std::vector<std::string> shaped_labels;
    float shaped_size = 0;
    std::vector<Paragraph> paragraphs;
};

// The rows of the list, one per choice, inside the list's scrollable.
class OptionsWidget final : public Widget {
  public:
    explicit OptionsWidget(std::shared_ptr<const PickListData> data) : data_(std::move(data)) {}

    Length width() const override { return Length::fill(); }
    std::type_index tag() const override { return typeid(OptionsState); }
    std::shared_ptr<WidgetState> make_state() const override { return std::make_shared<OptionsState>(); }

    Node layout(Tree& tree, const Limits& limits) const override {
        auto& state = tree.state_as<OptionsState>();
        shape_labels(*data_, state.shaped_labels, state.shaped_size, state.paragraphs);
        // The height covers all rows, not just those in view, which is what gives the surrounding
        // scrollable something to scroll.
        const double height = data_->metrics.row_height() * static_cast<double>(data_->labels.size());
        return Node::leaf(limits.resolve(Length::fill(), Length::shrink(), QSizeF(0, height)));
    }

    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        const auto& state = tree.state_as<OptionsState>();
        const PickListMenuStyle style = data_->theme.list();
        const double row = data_->metrics.row_height();
        for (std::size_t i = 0; i < state.paragraphs.size(); ++i) {
            // Row positions are computed from the index alone, the inverse of the division in
            // row_at; both must use the same row height or a press would pick a different row from
            // the one drawn there.
            const QRectF box(node.bounds.x(), node.bounds.y() + row * static_cast<double>(i), node.bounds.width(), row);
            if (!box.intersects(context.viewport))
                continue;
            // An empty highlight compares unequal to every index, so no row is lit then.
            const bool lit = state.highlighted == i;
            if (lit)
                draw_box(context.painter, box, style.highlighted_background, Border{}, {});
            const Padding& pad = data_->metrics.padding;
            state.paragraphs[i].draw(context.painter, box.topLeft() + QPointF(pad.left, pad.top),
                                     lit ? style.highlighted_text : style.text);
        }
    }

    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        const auto row = row_at(node, cursor);
        // When the pointer is over no row the highlight stays where it was, so the arrow keys can
        // carry on from the last row hovered.
        if (event_as<mouse::CursorMoved>(event) && row) {
            auto& state = tree.state_as<OptionsState>();
            if (state.highlighted != row) {
                state.highlighted = row;
                shell.request_redraw();
            }
            // Moving the highlight does not claim the event; the layer above decides on capture
            // for the whole list area.
            return EventStatus::Ignored;
        }
        if (const auto* press = event_as<mouse::ButtonPressed>(event);
            press && row && press->button == MouseButton::Left) {
            // This goes into the private shell that the layer passes down, so the host never
            // receives a Picked itself.
            shell.publish(Picked{*row});
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }

    CursorShape mouse_interaction(const Tree&, const Node& node, const Cursor& cursor) const override {
        return row_at(node, cursor) ? CursorShape::Pointer : CursorShape::None;
    }

  private:
    std::optional<std::size_t> row_at(const Node& node, const Cursor& cursor) const {
        // The position is read and the quotient converted to an unsigned index only after this
        // test, which keeps the pointer from being above the rows, where the quotient would be
        // negative.
        if (!cursor.is_over(node.bounds))
            return std::nullopt;
        const double row = data_->metrics.row_height();
        // With rows 28 high, a pointer 60 below the top gives floor(2.14) = 2, the third row. An
        // index past the last label yields no row.
        const auto index = static_cast<std::size_t>(std::floor((cursor.position->y() - node.bounds.y()) / row));
        return index < data_->labels.size() ? std::optional(index) : std::nullopt;
    }

    std::shared_ptr<const PickListData> data_;
};

// The state of the rows under the list's scrollable (the scrollable keeps its content as its only child).
OptionsState& options_state(Tree& list) {
    return list.children[0].state_as<OptionsState>();
}

// The row a key moves the highlight to, or none when the key does not move it.
std::optional<std::size_t> stepped(const Key& key, std::optional<std::size_t> from, std::size_t count,
                                   std::size_t page) {
    if (count == 0)
        return std::nullopt;
    // The count is not zero here, so the subtraction cannot wrap. Moves stop at the ends instead
    // of going round: with 10 rows and a page of 4, PageDown from row 7 gives min(11, 9) = 9.
    const std::size_t last = count - 1;
    if (key.is_named(NamedKey::ArrowDown))
        return from ? std::min(*from + 1, last) : 0;
    // With nothing highlighted, Up starts from the last row, whereas Down starts from the first.
    if (key.is_named(NamedKey::ArrowUp))
        return from ? (*from == 0 ? 0 : *from - 1) : last;
    if (key.is_named(NamedKey::PageDown))
        return from ? std::min(*from + page, last) : std::min(page, last);
    // Comparing before subtracting keeps the unsigned index from wrapping: with a page of 4, row 3
    // goes to 0 and row 6 to 2.
    if (key.is_named(NamedKey::PageUp))
        return from ? (*from > page ? *from - page : 0) : 0;
    if (key.is_named(NamedKey::Home))
        return 0;
    if (key.is_named(NamedKey::End))
        return last;
    return std::nullopt;
}

// The open list, floating below the field (or above it when there is more room there), as wide as the
// field and no taller than the room on its side; the window places it there. While it is open it owns the
// keyboard: the arrows move the highlight, Enter picks, Escape closes it, and the view behind never sees
// those keys. The pointer over it never reaches what lies behind it, and a press anywhere outside it (the
// field included) closes it and goes no further.
class ListLayer final : public Widget {
  public:
    ListLayer(std::shared_ptr<const PickListData> data, WidgetPtr list, std::shared_ptr<PickListState> state)
        : data_(std::move(data)), list_(std::move(list)), state_(std::move(state)) {}

    // The span points at the member itself, so it is valid only as long as this layer lives.
    std::span<const WidgetPtr> children() const override { return {&list_, 1}; }

    Node layout(Tree& tree, const Limits& limits) const override {
        const double border = data_->theme.list().border.width;
        const double row = data_->metrics.row_height();
        const double wanted = row * static_cast<double>(data_->labels.size()) + 2 * border;
        double height = wanted;
        // Where the room is less, the list shows the whole rows that fit (one at least) and scrolls: its last
        // row and its border end inside the window, never cut by its edge.
        if (wanted > limits.max.height()) {
            // With ten rows 28 high, a border of 1 and 100 of room, 282 is wanted; floor(98 / 28)
            // = 3 rows fit, which gives a height of 86.
            const double rows = std::max(1.0, std::floor((limits.max.height() - 2 * border) / row));
            height = std::min(wanted, rows * row + 2 * border);
        }
        const QSizeF size(limits.max.width(), height);
        // In a very small window the borders can exceed the size, and the max keeps the inner
        // limits from turning negative.
        const Limits inner{
            {0, 0}, {std::max(0.0, size.width() - 2 * border), std::max(0.0, height - 2 * border)}, std::nullopt};
        Node list = list_->layout(tree, inner);
        list.move_to(QPointF(border, border));
        return Node::with_children(size, {std::move(list)});
    }

    void draw(const Tree& tree, DrawContext& context, const Node& node) const override {
        const PickListMenuStyle style = data_->theme.list();
        // The border goes over the rows, so a highlighted row never hides the rounded corners.
        draw_box(context.painter, node.bounds, style.background, Border{Color::transparent(), 0, style.border.radius},
                 style.shadow);
        // The viewport handed down is the layer's own box, since rows outside the list need no
        // drawing even where the window has space for them.
        DrawContext inner{context.painter, node.bounds, context.text_color, context.cursor, context.now};
        list_->draw(tree, inner, node.children[0]);
        draw_box(context.painter, node.bounds, std::nullopt, style.border, {});
    }

    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override {
        // Key presses are dealt with here and do not reach the list widget. Other keyboard events
        // are held back from it too, but reported as ignored.
        if (const auto* key = event_as<keyboard::KeyPressed>(event))
            return on_key(tree, key->key, node, shell);
        if (std::holds_alternative<keyboard::Event>(event))
            return EventStatus::Ignored;
        const bool over = cursor.is_over(node.bounds);
        // Any mouse button counts, not just the left one. Capturing matters when the press is on
        // the field: if it went on to the field's handler, that would flip the flag just cleared
        // and open the list again.
        if (event_as<mouse::ButtonPressed>(event) && !over) {
            close(shell);
            return EventStatus::Captured;
        }
        // The list reports into a private shell so its messages can be inspected before the host
        // sees them. Its requests, such as the rows' redraw, are merged into the real shell; a
        // Picked becomes the host's message and other messages pass through unchanged.
        Shell rows(shell.clipboard(), shell.now());
        EventStatus status = list_->on_event(tree, event, node.children[0], cursor, rows);
        shell.merge_requests(rows);
        for (auto& message : rows.messages()) {
            if (const auto* picked = std::any_cast<Picked>(&message))
                pick(picked->index, shell);
            else
                shell.publish(std::move(message));
        }
        // Nothing behind the list sees the pointer over it: not a press, not the wheel, not a hover.
        if (std::holds_alternative<mouse::Event>(event) && over)
            return EventStatus::Captured;
        return status;
    }

    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override {
        if (!cursor.is_over(node.bounds))
            return CursorShape::None;
        const CursorShape shape = list_->mouse_interaction(tree, node.children[0], cursor);
        // Over the border the rows have no shape to offer, so Idle is answered to keep the layer's
        // reply definite wherever the pointer is inside it.
        return shape == CursorShape::None ? CursorShape::Idle : shape;
    }

    // The layer has no state of its own: its tree is the list's.
    void operate(Tree& tree, const Node& node, Operation& operation) const override {
        operation.traverse([&](Operation& op) { list_->operate(tree, node.children[0], op); });
    }

  private:
    EventStatus on_key(Tree& tree, const Key& key, const Node& node, Shell& shell) const {
        auto& options = options_state(tree);
        if (key.is_named(NamedKey::Escape)) {
            close(shell);
            return EventStatus::Captured;
        }
        if (key.is_named(NamedKey::Enter)) {
            // The highlight may be empty or lie past the labels, as the field's selection is
            // copied into it unchecked; Enter then closes the list without picking.
            if (options.highlighted && *options.highlighted < data_->labels.size())
                pick(*options.highlighted, shell);
            else
                close(shell);
            return EventStatus::Captured;
        }
        const double row = data_->metrics.row_height();
        const double shown = node.children[0].bounds.height();
        // A page is the number of whole rows in view, at least one: 84 shown with rows 28 high
        // makes 3.
        const auto page = static_cast<std::size_t>(std::max(1.0, std::floor(shown / row)));
        const auto next = stepped(key, options.highlighted, data_->labels.size(), page);
        if (!next)
            return EventStatus::Ignored;
        options.highlighted = next;
        // The highlighted row stays in sight in a list that scrolls.
        if (auto* scroll = dynamic_cast<ScrollTarget*>(tree.state.get())) {
            // Scrolls by the least that brings the whole row into view. With rows 28 high, 84
            // shown and an offset of 0, row 3 spans 84 to 112, so the offset becomes 112 - 84 =
            // 28. The horizontal offset is left unset.
            const double top = row * static_cast<double>(*next);
            const double offset = scroll->offset().y();
            if (top < offset)
                scroll->scroll_to({std::nullopt, static_cast<float>(top)});
            else if (top + row > offset + shown)
                scroll->scroll_to({std::nullopt, static_cast<float>(top + row - shown)});
        }
        shell.request_redraw();
        return EventStatus::Captured;
    }

    // The index must be below the label count; both callers make sure of that, one through row_at
    // and the other by its own comparison.
    void pick(std::size_t index, Shell& shell) const {
        close(shell);
        shell.publish(data_->on_select(index));
    }

    // Clears the flag in the state shared with the field, so the next overlays() call requests no
    // layer. The layer cannot keep the flag itself because overlays() builds a new one each time.
    void close(Shell& shell) const {
        state_->open = false;
        shell.request_redraw();
    }

    std::shared_ptr<const PickListData> data_;
    WidgetPtr list_;
    std::shared_ptr<PickListState> state_;
};

} // namespace

// The data becomes one shared, constant copy that the field, the rows and each layer point to, so
// they cannot disagree about labels or metrics.
PickListWidget::PickListWidget(PickListData data) : data_(std::make_shared<const PickListData>(std::move(data))) {
    // The style callback captures its own copy of the theme and so does not depend on this widget
    // staying alive.
    const DropdownTheme theme = data_->theme;
    list_ = gui::Element<std::any>(gui::scrollable(gui::Element<std::any>(std::make_shared<OptionsWidget>(data_)))
                                       .width(Length::fill())
                                       .height(Length::fill())
                                       .style([theme](ScrollableStatus status) { return theme.scrollbar(status); }))
                .widget();
}

Node PickListWidget::layout(Tree& tree, const Limits& limits) const {
    auto& state = tree.state_as<PickListState>();
    // Repeats the test inside shape_labels because the widest label has to be measured again in
    // just the cases where the labels are shaped again.
    if (state.shaped_labels != data_->labels || state.shaped_size != data_->metrics.text_size) {
        shape_labels(*data_, state.shaped_labels, state.shaped_size, state.paragraphs);
        // Without the reset, a new set of shorter labels would keep the old width.
        state.widest = 0;
        for (const auto& paragraph : state.paragraphs)
            state.widest = std::max(state.widest, static_cast<float>(paragraph.min_bounds().width()));
    }
    const PickListMetrics& m = data_->metrics;
    // As wide as the widest choice, so the field keeps its width whatever it shows, with room for the arrow.
    const QSizeF content(m.padding.left + state.widest + m.text_size + m.padding.right,
                         m.line_height + m.padding.vertical());
    return Node::leaf(limits.resolve(Length::shrink(), Length::shrink(), content));
}

void PickListWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<PickListState>();
    // Open is tested before hover, so the field keeps its opened look with the pointer on it.
    const PickListStatus status = state.open                            ? PickListStatus::Opened
                                  : context.cursor.is_over(node.bounds) ? PickListStatus::Hovered
                                                                        : PickListStatus::Active;
    const PickListFieldStyle style = data_->theme.field(status);
    draw_box(context.painter, node.bounds, style.background, style.border, {});
    const PickListMetrics& m = data_->metrics;
    // The selection may be empty or past the labels; the field then shows its arrow alone.
    if (data_->selected && *data_->selected < state.paragraphs.size()) {
        context.painter.save();
        // Intersecting keeps any clip already set by an enclosing view, and the save and restore
        // around it confine the new clip to the label.
        context.painter.setClipRect(node.bounds, Qt::IntersectClip);
        state.paragraphs[*data_->selected].draw(
            context.painter, node.bounds.topLeft() + QPointF(m.padding.left, m.padding.top), style.text);
        context.painter.restore();
    }
    const Paragraph arrow = one_line(std::string(state.open ? arrow_open : arrow_closed), m.arrow_size);
    const QSizeF a = arrow.min_bounds();
    // The arrow's right edge sits at the right padding and its box is centred vertically,
    // whichever glyph is shown.
    const QPointF at(node.bounds.right() - m.padding.right - a.width(), node.bounds.center().y() - a.height() / 2);
    arrow.draw(context.painter, at, style.arrow);
}

EventStatus PickListWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                     Shell& shell) const {
    const auto* press = event_as<mouse::ButtonPressed>(event);
    if (!press || press->button != MouseButton::Left || !cursor.is_over(node.bounds))
        return EventStatus::Ignored;
    auto& state = tree.state_as<PickListState>();
    state.open = !state.open;
    // Each opening starts from the current choice and drops a highlight left by earlier hovering.
    // The first child is the list's tree, whose own first child holds the rows' state.
    if (state.open)
        options_state(tree.children[0]).highlighted = data_->selected;
    shell.request_redraw();
    return EventStatus::Captured;
}

CursorShape PickListWidget::mouse_interaction(const Tree&, const Node& node, const Cursor& cursor) const {
    return cursor.is_over(node.bounds) ? CursorShape::Pointer : CursorShape::None;
}

void PickListWidget::overlays(Tree& tree, const Node& node, const Cursor&, std::vector<OverlayRequest>& out) const {
    if (!tree.state_as<PickListState>().open)
        return;
    OverlayRequest request;
    // A fresh layer is made on each call; what must outlast it is in the tree and in the shared
    // state. The cast relies on this tree's state being a PickListState, as state_as above does.
    request.content = std::make_shared<ListLayer>(data_, list_, std::static_pointer_cast<PickListState>(tree.state));
    // Points into this widget's own tree, so the request must not be used after those children are
    // replaced.
    request.tree = &tree.children[0];
    request.anchor = node.bounds;
    request.placement = Placement::DropDown;
    request.snap_within_viewport = false;
    out.push_back(std::move(request));
}

} // namespace ui
