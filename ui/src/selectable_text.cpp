/*
 * Shows styled text that can be selected with the mouse and copied with the keyboard. What lasts
 * between frames sits in the tree state: the shaped paragraph, its plain text, the anchor and
 * focus as byte offsets, and a second paragraph that locates the selection. Layout has to run
 * first, because events and drawing read the paragraph it leaves there. Events move the two ends
 * and rebuild the overlay, which drawing then paints beneath the glyphs.
 */
#include <ui/selectable_text.hpp>
#include <core/utf8.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ui {

using core::utf8::floor_char_boundary;

std::optional<std::pair<std::size_t, std::size_t>> SelectableTextState::range() const {
    // The anchor may lie after the focus when the drag went backwards: 9 and 4 give the range 4 to
    // 9, end excluded. Equal ends count as no selection.
    auto lo = std::min(anchor, focus), hi = std::max(anchor, focus);
    if (lo < hi)
        return std::pair{lo, hi};
    return std::nullopt;
}

gui::TextParams SelectableTextWidget::params(QSizeF bounds) const {
    gui::TextParams p;
    p.size = data_.size;
    // draw() repeats this 1.3 for spans without a line height of their own; if the two differ,
    // underlines drift away from the text.
    p.line_height = gui::LineHeight::relative(1.3f);
    p.font = data_.font;
    p.wrapping = data_.wrap ? gui::Wrapping::Word : gui::Wrapping::None;
    p.bounds = bounds;
    return p;
}

void SelectableTextWidget::diff(gui::Tree& tree, gui::DiffContext&) const {
    tree.children.clear();
}

namespace {

// The width lines are broken at, or none when they never break. Only this of the bounds changes
// where the lines of a start-aligned paragraph fall: its height and an unbroken paragraph's width do not.
std::optional<double> wrap_width(const gui::TextParams& p) {
    if (p.wrapping == gui::Wrapping::None || !std::isfinite(p.bounds.width()))
        return std::nullopt;
    // Widths of 0.2 and 0.7 both compare as 1, so a change between them causes no new layout.
    return std::max(1.0, p.bounds.width());
}

// Whether a paragraph laid out with `a` has the same lines as one laid out with `b`. The bounds are
// compared here rather than through the parameters' own equality, whose size comparison never finds
// an unbounded side equal to itself, so a paragraph in a scrolling page would be shaped every frame.
bool same_lines(const gui::TextParams& a, const gui::TextParams& b) {
    return a.size == b.size && a.line_height == b.line_height && a.font == b.font && a.wrapping == b.wrapping &&
           a.align_x == b.align_x && a.align_y == b.align_y && wrap_width(a) == wrap_width(b);
}

// Shared by all these widgets and raised for resizes as well as for full shaping. Relaxed order is
// enough because the number guards no other data.
std::atomic<std::size_t> paragraphs_laid_out{0};

} // namespace

std::size_t SelectableTextWidget::layouts_done() {
    return paragraphs_laid_out.load(std::memory_order_relaxed);
}

gui::Node SelectableTextWidget::layout(gui::Tree& tree, const gui::Limits& limits) const {
    auto& state = tree.state_as<SelectableTextState>();
    const gui::TextParams wanted = params(limits.max);
    // The cheap pointer test comes first, and the spans are compared by value only when the source
    // object differs. Equal text in a new object therefore keeps its paragraph and its selection.
    const bool same_spans = state.source == spans_ || state.paragraph.spans() == *spans_;
    // Stored even when the spans are equal, so that the next layout can stop at the pointer test.
    state.source = spans_;
    if (!same_spans) {
        state.paragraph = gui::Paragraph(*spans_, wanted);
        paragraphs_laid_out.fetch_add(1, std::memory_order_relaxed);
        // The order matters: the ends are clamped against this new text, and the overlay is then
        // built from the clamped ends. A focus of 10 in a text of 6 bytes becomes 6.
        state.text = state.paragraph.text();
        // Shorter text: both ends are clamped, and moved onto a character boundary before any cut.
        state.anchor = floor_char_boundary(state.text, std::min(state.anchor, state.text.size()));
        state.focus = floor_char_boundary(state.text, std::min(state.focus, state.text.size()));
        rebuild_selection(state, wanted.bounds);
    } else if (!same_lines(state.paragraph.params(), wanted)) {
        // Puts the new bounds on the old parameters to see whether they are the only difference
        // that matters. If so, resizing will do; a change of size, font or wrapping needs a new
        // paragraph from the spans.
        gui::TextParams bounds_only = state.paragraph.params();
        bounds_only.bounds = wanted.bounds;
        if (same_lines(bounds_only, wanted))
            state.paragraph.resize(wanted.bounds);
        else
            state.paragraph = gui::Paragraph(*spans_, wanted);
        paragraphs_laid_out.fetch_add(1, std::memory_order_relaxed);
        rebuild_selection(state, wanted.bounds);
    }
    const QSizeF content = state.paragraph.min_bounds();
    return gui::Node::leaf(QSizeF(std::clamp(content.width(), limits.min.width(), limits.max.width()),
                                  std::clamp(content.height(), limits.min.height(), limits.max.height())));
}

// Cuts the spans at the ends of the selection, so that the selected parts become segments whose
// rectangles can be asked for. It has to be called again after a change to the range, the text or
// the bounds, or the old rectangles would still be drawn.
void SelectableTextWidget::rebuild_selection(SelectableTextState& state, QSizeF bounds) const {
    const auto range = state.range();
    if (!range) {
        state.selection_overlay.reset();
        return;
    }
    const auto [lo, hi] = *range;
    std::vector<gui::Span> segments;
    std::vector<std::size_t> selected;
    auto push_segment = [&](const gui::Span& span, std::string text, bool is_selected) {
        if (text.empty())
            return;
        // Each piece keeps its span's styling, so the overlay is laid out like the paragraph it
        // lies under.
        gui::Span segment = span;
        segment.text = std::move(text);
        // The index is taken before the push, so it is the position this segment is about to get;
        // empty pieces have already been dropped and do not shift it.
        if (is_selected)
            selected.push_back(segments.size());
        segments.push_back(std::move(segment));
    };
    std::size_t f = 0;
    for (const auto& span : state.paragraph.spans()) {
        const std::size_t n = span.text.size();
        // `f` is the byte offset where the span starts, `g` and `h` are the selection's ends
        // within it. Spans of 5 and 6 bytes with 3 to 8 selected are cut into 3 + 2 and 3 + 3
        // bytes, and segments 1 and 2 are the selected ones.
        const std::size_t g = std::clamp(lo, f, f + n) - f;
        const std::size_t h = std::clamp(hi, f, f + n) - f;
        push_segment(span, span.text.substr(0, g), false);
        push_segment(span, span.text.substr(g, h - g), true);
        push_segment(span, span.text.substr(h), false);
        f += n;
    }
    state.selection_overlay.emplace(gui::Paragraph(std::move(segments), params(bounds)), std::move(selected));
}

std::optional<std::size_t> SelectableTextWidget::hit(const SelectableTextState& state, const gui::Node& node,
                                                     const gui::Cursor& cursor) const {
    if (!cursor.position)
        return std::nullopt;
    constexpr double epsilon = 1.1920929e-7;
    const QPointF relative = *cursor.position - node.bounds.topLeft();
    // A point outside is pulled just inside the nearest edge, so a drag beyond the text still
    // extends the selection. The inner max keeps the upper bound from falling below 0 in an empty
    // node, which std::clamp does not allow.
    const QPointF clamped(std::clamp(relative.x(), 0.0, std::max(node.bounds.width() - epsilon, 0.0)),
                          std::clamp(relative.y(), 0.0, std::max(node.bounds.height() - epsilon, 0.0)));
    // The toolkit's hit test answers an offset into the whole text, on whichever line the point is.
    auto offset = state.paragraph.hit_test(clamped);
    if (!offset)
        return std::nullopt;
    // The offset is later used to cut UTF-8 text, so it must not fall inside a character.
    return floor_char_boundary(state.text, std::min(*offset, state.text.size()));
}

gui::EventStatus SelectableTextWidget::on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                                                const gui::Cursor& cursor, gui::Shell& shell) const {
    auto& state = tree.state_as<SelectableTextState>();
    using namespace gui;
    if (const auto* press = event_as<mouse::ButtonPressed>(event); press && press->button == MouseButton::Left) {
        if (cursor.is_over(node.bounds)) {
            const std::size_t at = hit(state, node, cursor).value_or(0);
            // Both ends start at the same offset, so a plain click selects nothing until the
            // pointer moves.
            state.anchor = state.focus = at;
            state.focused = state.dragging = true;
            state.selection_overlay.reset();
            shell.request_redraw();
        } else if (!state.dragging) {
            // Leaving the text also collapses the range, so the next layout does not draw it again.
            state.focused = false;
            state.anchor = state.focus;
            state.selection_overlay.reset();
            shell.request_redraw();
        }
        // The press is left unclaimed even when it starts a selection, so another selectable text
        // can still receive it and collapse its own range.
        return EventStatus::Ignored;
    }
    // The position is not checked, so a drag released outside the text ends too.
    if (const auto* release = event_as<mouse::ButtonReleased>(event); release && release->button == MouseButton::Left) {
        state.dragging = false;
        return EventStatus::Ignored;
    }
    if (event_as<mouse::CursorMoved>(event) && state.dragging) {
        if (auto at = hit(state, node, cursor)) {
            state.focus = *at;
            // Reuses the bounds of the shown paragraph, so that the overlay breaks its lines in
            // the same places.
            rebuild_selection(state, state.paragraph.params().bounds);
            shell.request_redraw();
        }
        return EventStatus::Ignored;
    }
    if (const auto* key = event_as<keyboard::KeyPressed>(event); key && state.focused && key->modifiers.command()) {
        const std::string* character = key->key.as_character();
        if (!character || character->size() != 1)
            return EventStatus::Ignored;
        const char c = (*character)[0];
        if (c == 'c' || c == 'C') {
            // Without a range the clipboard keeps its content, though the key is captured all the
            // same.
            if (auto range = state.range())
                shell.clipboard().write(state.text.substr(range->first, range->second - range->first));
            return EventStatus::Captured;
        }
        if (c == 'a' || c == 'A') {
            state.anchor = 0;
            state.focus = state.text.size();
            rebuild_selection(state, state.paragraph.params().bounds);
            shell.request_redraw();
            return EventStatus::Captured;
        }
    }
    return EventStatus::Ignored;
}

void SelectableTextWidget::draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const {
    const auto& state = tree.state_as<SelectableTextState>();
    if (!node.bounds.intersects(context.viewport))
        return;
    const QPointF origin = node.bounds.topLeft();
    QPainter& painter = context.painter;
    const std::vector<gui::Span>& spans = state.paragraph.spans();
    // Decorations and the selection lie under the glyphs.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const gui::Span& span = spans[i];
        if (!span.highlight)
            continue;
        // A span that wraps over several lines has more than one rectangle, and each gets its own
        // box.
        for (const QRectF& r : state.paragraph.span_bounds(i)) {
            const QRectF box(r.x() - span.padding.left, r.y() - span.padding.top, r.width() + span.padding.horizontal(),
                             r.height() + span.padding.vertical());
            gui::draw_box(painter, box.translated(origin), span.highlight->background, span.highlight->border, {});
        }
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const gui::Span& span = spans[i];
        if (!span.underline && !span.strikethrough)
            continue;
        const float s = span.size.value_or(data_.size);
        const float l = span.line_height ? span.line_height->to_pixels(s) : 1.3f * s;
        // The baseline is taken as the font size plus half the extra line height: size 10 in a
        // line of 13 gives 11.5 below the line's top. The underline then lies at 10.7 and the
        // strikethrough at 6.5.
        const double base = node.bounds.top() + s + (l - s) / 2.0;
        const QColor colour = span.color.value_or(data_.color).to_qcolor();
        for (const QRectF& r : state.paragraph.span_bounds(i)) {
            if (span.underline)
                painter.fillRect(QRectF(origin.x() + r.x(), base + r.y() - 0.08 * s, r.width(), 1), colour);
            if (span.strikethrough)
                painter.fillRect(QRectF(origin.x() + r.x(), base + r.y() - 0.5 * s, r.width(), 1), colour);
        }
    }
    if (state.selection_overlay) {
        // The overlay only supplies rectangles; its own glyphs are not painted, as the paragraph
        // below draws the text once, on top.
        const auto& [overlay, indices] = *state.selection_overlay;
        for (std::size_t index : indices)
            for (const QRectF& r : overlay.span_bounds(index))
                painter.fillRect(r.translated(origin), data_.selection_color.to_qcolor());
    }
    state.paragraph.draw(painter, origin, data_.color);
}

gui::CursorShape SelectableTextWidget::mouse_interaction(const gui::Tree&, const gui::Node& node,
                                                         const gui::Cursor& cursor) const {
    return cursor.is_over(node.bounds) ? gui::CursorShape::Text : gui::CursorShape::None;
}

// Operations that look for texts find this one as they find a plain text.
void SelectableTextWidget::operate(gui::Tree& tree, const gui::Node& node, gui::Operation& operation) const {
    operation.text(std::nullopt, node.bounds, tree.state_as<SelectableTextState>().text);
}

} // namespace ui
