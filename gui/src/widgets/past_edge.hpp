#pragma once

#include "gui/clip_report.hpp"
#include "gui/widget.hpp"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace gui {

// A child laid out past its box's right edge or the window's, or squeezed to no width, where a row ran out of
// room: nothing of it shows, so drawing would skip it and the texts it cuts would go unseen. While clips are
// looked for it is drawn under an empty clip, with nothing below it skipped, so each of its texts reports itself.
inline bool laid_out_past_right_edge(const DrawContext& context, const Node& parent, const Node& child) {
    if (!context.whole_area || !clip_reports_wanted())
        return false;
    const double edge = std::min(parent.bounds.right(), context.whole_area->right());
    return child.bounds.width() < 0.5 || child.bounds.left() >= edge - 0.5;
}

inline void draw_unseen_for_clip_report(const Widget& widget, const Tree& tree, DrawContext& context,
                                        const Node& child) {
    context.painter.save();
    context.painter.setClipRect(QRectF(-2, -2, 1, 1), Qt::ReplaceClip);
    const QRectF saved = std::exchange(context.viewport, QRectF(-1e7, -1e7, 2e7, 2e7));
    widget.draw(tree, context, child);
    context.viewport = saved;
    context.painter.restore();
}

} // namespace gui
