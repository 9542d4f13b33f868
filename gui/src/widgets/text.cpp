#include "gui/widgets/text.hpp"

#include "elided_line.hpp"

#include "gui/clip_report.hpp"
#include "gui/widgets/container.hpp"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

struct TextState : WidgetState {
    std::optional<Paragraph> paragraph;
    // The shortened line an eliding text draws while its whole line does not fit.
    std::optional<Paragraph> elided;
    float elided_for = -1.0f;
};

} // namespace

std::type_index TextWidget::tag() const {
    return typeid(TextState);
}
std::shared_ptr<WidgetState> TextWidget::make_state() const {
    return std::make_shared<TextState>();
}

Node TextWidget::layout(Tree& tree, const Limits& limits) const {
    auto& state = tree.state_as<TextState>();
    TextParams params = data_.params;
    if (data_.elide)
        params.wrapping = Wrapping::None;
    QSizeF bounds = limits.max;
    if (data_.width.kind() == Length::Kind::Fixed)
        bounds.setWidth(limits.resolve_width(data_.width));
    params.bounds = bounds;
    // The shaped paragraph is kept while the spans and parameters stay; a new width only re-wraps.
    auto same_but_bounds = [&](const Paragraph& p) {
        // Both bounds are set aside: an unbounded side never compares equal to itself.
        TextParams old = p.params(), now = params;
        old.bounds = now.bounds = QSizeF();
        return old == now && p.spans() == data_.spans;
    };
    // A new text (or look) is shortened anew even where the width stays.
    bool reshaped = false;
    if (state.paragraph && same_but_bounds(*state.paragraph)) {
        state.paragraph->resize(params.bounds);
    } else {
        state.paragraph.emplace(data_.spans, params);
        reshaped = true;
    }
    const QSizeF size = limits.resolve(data_.width, data_.height, state.paragraph->min_bounds());
    if (data_.elide && state.paragraph->min_bounds().width() > size.width() + 0.5) {
        if (!state.elided || reshaped || state.elided_for != static_cast<float>(size.width()) ||
            state.elided->params().size != params.size) {
            state.elided = elision::shortened_line(data_.spans, state.paragraph->text(), params, size.width());
            state.elided_for = static_cast<float>(size.width());
        }
    } else {
        state.elided.reset();
    }
    if (params.align_x != Align::Start) {
        state.paragraph->resize(QSizeF(size.width(), bounds.height()));
        if (state.elided)
            state.elided->resize(QSizeF(size.width(), bounds.height()));
    }
    return Node::leaf(size);
}

void TextWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<TextState>();
    if (!state.paragraph)
        return;
    const Paragraph& paragraph = state.elided ? *state.elided : *state.paragraph;
    const QSizeF content = paragraph.min_bounds();
    const double dy = align_offset(data_.params.align_y, node.bounds.height(), content.height());
    const QPointF origin = node.bounds.topLeft() + QPointF(0, dy);
    // Span highlights and decorations lie under and over the glyphs.
    for (std::size_t i = 0; i < data_.spans.size(); ++i) {
        const Span& span = data_.spans[i];
        if (!span.highlight)
            continue;
        for (const QRectF& r : paragraph.span_bounds(i)) {
            const QRectF box(r.x() - span.padding.left, r.y() - span.padding.top, r.width() + span.padding.horizontal(),
                             r.height() + span.padding.vertical());
            draw_box(context.painter, box.translated(origin), span.highlight->background, span.highlight->border, {});
        }
    }
    const Color colour = data_.color.value_or(context.text_color);
    const bool clips = content.width() > node.bounds.width() + 0.5 || content.height() > node.bounds.height() + 0.5;
    if (clip_reports_wanted())
        report_if_cut(paragraph, state.paragraph->text(), context, node);
    if (clips) {
        context.painter.save();
        context.painter.setClipRect(node.bounds, Qt::IntersectClip);
    }
    paragraph.draw(context.painter, origin, colour);
    for (std::size_t i = 0; i < data_.spans.size(); ++i) {
        const Span& span = data_.spans[i];
        if (!span.underline && !span.strikethrough)
            continue;
        const float s = span.size.value_or(data_.params.size);
        const float l = span.line_height.value_or(LineHeight::relative(1.3f)).to_pixels(s);
        const double base = s + (l - s) / 2.0;
        const QColor line_colour = span.color.value_or(colour).to_qcolor();
        for (const QRectF& r : paragraph.span_bounds(i)) {
            if (span.underline)
                context.painter.fillRect(QRectF(r.x(), base + r.y() - 0.08 * s, r.width(), 1).translated(origin),
                                         line_colour);
            if (span.strikethrough)
                context.painter.fillRect(QRectF(r.x(), base + r.y() - 0.5 * s, r.width(), 1).translated(origin),
                                         line_colour);
        }
    }
    if (clips)
        context.painter.restore();
}

// A text is cut when its lines are wider than its box, or taller by more than a line's leading (the glyphs of a
// single line set in a box its own height still show whole); a shortened text is cut only if even its mark does
// not fit. A text across the window's edge (or a clipping box's) is cut too, unless a scroll area holds it.
void TextWidget::report_if_cut(const Paragraph& paragraph, const std::string& whole, const DrawContext& context,
                               const Node& node) const {
    const QSizeF content = paragraph.min_bounds();
    const double leading = std::max(0.5, static_cast<double>(paragraph.line_height()) - paragraph.params().size);
    const double tall = paragraph.line_count() > 0 ? leading : 0.5;
    const bool cut = content.width() > node.bounds.width() + 0.5 || content.height() > node.bounds.height() + tall;
    bool outside = false;
    if (!cut && context.whole_area && content.width() > 0.5) {
        const QRectF& area = *context.whole_area;
        const double dy = align_offset(data_.params.align_y, node.bounds.height(), content.height());
        const double top = node.bounds.top() + std::max(0.0, dy);
        const double bottom = top + std::min(content.height(), node.bounds.height());
        outside = node.bounds.left() < area.left() - 0.5 ||
                  node.bounds.left() + std::min(content.width(), node.bounds.width()) > area.right() + 0.5 ||
                  top < area.top() - leading || bottom > area.bottom() + leading;
    }
    if (!cut && !outside)
        return;
    report_clip(ClipReport{.text = whole, .path = {}, .bounds = node.bounds, .needed = content, .outside = outside});
}

void TextWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    const auto& state = tree.state_as<TextState>();
    // What is drawn: a shortened text with its "…".
    if (state.elided)
        operation.text(data_.id, node.bounds, state.elided->text());
    else if (state.paragraph)
        operation.text(data_.id, node.bounds, state.paragraph->text());
}

} // namespace gui
