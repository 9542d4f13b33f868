#pragma once

#include <gui/gui.hpp>

#include <memory>

namespace ui {

// Scrolls a horizontal scroller just far enough to show one named entry inside it completely; the
// editor runs it after every change of its tab strip so the active tab stays visible.
class Reveal final : public gui::Operation {
  public:
    Reveal(gui::Id scroller, gui::Id entry) : scroller_(std::move(scroller)), entry_(std::move(entry)) {}

    void container(const std::optional<gui::Id>& id, const QRectF& bounds) override;
    void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF& content_bounds,
                    QPointF translation, gui::ScrollTarget& target) override;
    gui::OperationOutcome finish() override;

  private:
    gui::Id scroller_;
    gui::Id entry_;
    bool scroller_found_ = false;
    float view_width_ = 0, content_x_ = 0, offset_x_ = 0;
    bool entry_found_ = false;
    float entry_x_ = 0, entry_width_ = 0;
};

template <class Message> gui::Task<Message> reveal(gui::Id scroller, gui::Id entry) {
    return gui::Task<Message>(gui::operate(std::make_shared<Reveal>(std::move(scroller), std::move(entry))));
}

} // namespace ui
