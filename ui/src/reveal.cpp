/*
 * Collects the geometry of a scroller and an entry by id during a traversal, then requests the
 * sideways scroll that brings the entry into view.
 */
#include <ui/reveal.hpp>
#include <ui/scrolling.hpp>

namespace ui {

void Reveal::container(const std::optional<gui::Id>& id, const QRectF& bounds) {
    // The first match wins. The two may be met in either order, since nothing is computed before
    // finish().
    if (entry_found_ || id != entry_)
        return;
    entry_found_ = true;
    entry_x_ = static_cast<float>(bounds.x());
    entry_width_ = static_cast<float>(bounds.width());
}

void Reveal::scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF& content_bounds,
                        QPointF translation, gui::ScrollTarget&) {
    if (scroller_found_ || id != scroller_)
        return;
    scroller_found_ = true;
    view_width_ = static_cast<float>(bounds.width());
    content_x_ = static_cast<float>(content_bounds.x());
    offset_x_ = static_cast<float>(translation.x());
}

gui::OperationOutcome Reveal::finish() {
    if (!scroller_found_ || !entry_found_)
        return {};
    auto target = reveal_offset(view_width_, content_x_, offset_x_, entry_x_, entry_width_);
    if (!target)
        return {};
    // The vertical offset is left empty so that the request carries a horizontal target alone.
    return {{}, gui::scroll_to_operation(scroller_, gui::AbsoluteOffset{*target, std::nullopt})};
}

} // namespace ui
