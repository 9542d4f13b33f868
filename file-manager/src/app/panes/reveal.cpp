/*
 * Scrolls a pane's list to its top or just far enough to show the cursor's row. For the cursor, a
 * Measure operation collects the bounds of the list, the row and the top band, and its finish
 * hands them to cursor_offset, which returns a new offset or nothing.
 */
#include <file_manager/app/panes/reveal.hpp>

#include <gui/operation.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace file_manager::app::reveal {

namespace {

// The results must equal the ids pane_view.cpp gives its elements, such as
// "fm-pane-tree-scroll-left"; otherwise nothing is found and the list stays put.
std::string side_id(std::string_view stem, PaneId pane) {
    return std::string(stem) + (pane == PaneId::Left ? "left" : "right");
}

bool named(const std::optional<gui::Id>& id, const std::string& name) {
    if (!id) {
        return false;
    }
    // An id need not hold a string; one that doesn't never matches.
    const auto* text = std::get_if<std::string>(&id->value());
    return text != nullptr && *text == name;
}

class Measure final : public gui::Operation {
  public:
    explicit Measure(PaneId pane) : scroll_(scroll_id(pane)), row_(cursor_row_id(pane)), band_(top_band_id(pane)) {}

    void container(const std::optional<gui::Id>& id, const QRectF& bounds) override {
        if (named(id, row_)) {
            found_.row_found = true;
            found_.row_top = static_cast<float>(bounds.top());
            found_.row_height = static_cast<float>(bounds.height());
        } else if (named(id, band_)) {
            found_.band_bottom = static_cast<float>(bounds.top() + bounds.height());
        }
    }
    void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF& content, QPointF translation,
                    gui::ScrollTarget&) override {
        if (named(id, scroll_)) {
            found_.scroll_found = true;
            found_.viewport_top = static_cast<float>(bounds.top());
            found_.viewport_height = static_cast<float>(bounds.height());
            found_.content_height = static_cast<float>(content.height());
            found_.offset = static_cast<float>(translation.y());
        }
    }
    // Decides here, once the bounds are gathered, so the order in which the elements are visited
    // does not matter.
    gui::OperationOutcome finish() override {
        const auto target = cursor_offset(found_);
        if (!target) {
            return {};
        }
        return {{}, gui::scroll_to_operation(gui::Id(scroll_), gui::AbsoluteOffset{std::nullopt, *target})};
    }

  private:
    std::string scroll_, row_, band_;
    Measured found_;
};

} // namespace

std::string scroll_id(PaneId pane) {
    return side_id("fm-pane-tree-scroll-", pane);
}
std::string cursor_row_id(PaneId pane) {
    return side_id("fm-pane-cursor-row-", pane);
}
std::string top_band_id(PaneId pane) {
    return side_id("fm-pane-top-band-", pane);
}

gui::Action top(PaneId pane) {
    return gui::scroll_to(gui::Id(scroll_id(pane)), gui::AbsoluteOffset{std::nullopt, 0.0f});
}

gui::Action cursor(PaneId pane) {
    return gui::operate(std::make_shared<Measure>(pane));
}

// Empty when the list or the row was not found, or when no scroll is needed.
std::optional<float> cursor_offset(const Measured& m) {
    if (!m.scroll_found || !m.row_found) {
        return std::nullopt;
    }
    // The row's place within the content, comparable with the scroll offset.
    const float row_top = m.row_top - m.viewport_top;
    const float max_offset = std::max(m.content_height - m.viewport_height, 0.0f);
    const float current = std::clamp(m.offset, 0.0f, max_offset);
    float target = 0.0f;
    if (row_top < current) {
        // A row less than one row height below the band scrolls to 0, which brings the band back
        // too. With the band ending at 40 and rows of 20, a row at 40 gives 0 and one at 60 gives
        // 60.
        const bool first_under_band = m.band_bottom && row_top - (*m.band_bottom - m.viewport_top) < m.row_height;
        target = first_under_band ? 0.0f : row_top;
    } else if (row_top + m.row_height <= current + m.viewport_height) {
        return std::nullopt;
    } else {
        // Puts the row's bottom at the view's bottom: a row at 300, 20 high, in a view of 200
        // gives 120. A row taller than the view shows its top instead.
        target = std::min(row_top + m.row_height - m.viewport_height, row_top);
    }
    target = std::clamp(target, 0.0f, max_offset);
    // A difference of half a unit or less is not worth a scroll.
    if (std::abs(target - current) <= 0.5f) {
        return std::nullopt;
    }
    return target;
}

} // namespace file_manager::app::reveal
