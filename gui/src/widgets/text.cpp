#include "gui/widgets/text.hpp"

#include "gui/widgets/container.hpp"

#include <cmath>

namespace gui {
namespace {

struct TextState : WidgetState {
    std::optional<Paragraph> paragraph;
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
    if (state.paragraph && same_but_bounds(*state.paragraph)) {
        state.paragraph->resize(params.bounds);
    } else {
        state.paragraph.emplace(data_.spans, params);
    }
    const QSizeF size = limits.resolve(data_.width, data_.height, state.paragraph->min_bounds());
    if (params.align_x != Align::Start)
        state.paragraph->resize(QSizeF(size.width(), bounds.height()));
    return Node::leaf(size);
}

void TextWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<TextState>();
    if (!state.paragraph)
        return;
    const Paragraph& paragraph = *state.paragraph;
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

void TextWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    const auto& state = tree.state_as<TextState>();
    if (state.paragraph)
        operation.text(data_.id, node.bounds, state.paragraph->text());
}

} // namespace gui
