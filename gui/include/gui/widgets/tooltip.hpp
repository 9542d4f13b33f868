/*
 * Pairs a piece of content with a tip that is shown beside it. The Tooltip builder records
 * placement, spacing, delay and style in a TooltipData, then passes a copy to tooltip_widget(),
 * which returns the widget behind a WidgetPtr, so users of this header never depend on its
 * concrete type.
 */
#pragma once

#include "gui/element.hpp"
#include "gui/style.hpp"

#include <chrono>

namespace gui {

struct TooltipData {
    WidgetPtr content;
    WidgetPtr tip;
    Placement placement = Placement::Top;
    float gap = 0.0f;
    Padding padding = Padding::all(0);
    // Zero by default, which asks for no resting time before the tip shows.
    std::chrono::milliseconds delay{0};
    bool snap_within_viewport = true;
    ContainerStyle style;
};

// Shows `tip` in a box next to `content` once the pointer has rested on the content for the delay.
WidgetPtr tooltip_widget(TooltipData data);

template <class Message> class Tooltip {
  public:
    // Content and tip share one Message type, so messages from either fit the same application.
    Tooltip(Element<Message> content, Element<Message> tip, Placement placement) {
        data_.content = content.widget();
        data_.tip = tip.widget();
        data_.placement = placement;
    }
    Tooltip& gap(float gap) {
        data_.gap = gap;
        return *this;
    }
    Tooltip& padding(float all) {
        data_.padding = Padding::all(all);
        return *this;
    }
    Tooltip& delay(std::chrono::milliseconds delay) {
        data_.delay = delay;
        return *this;
    }
    Tooltip& snap_within_viewport(bool snap) {
        data_.snap_within_viewport = snap;
        return *this;
    }
    Tooltip& style(ContainerStyle style) {
        data_.style = style;
        return *this;
    }
    operator Element<Message>() const { return Element<Message>(tooltip_widget(data_)); }

  private:
    TooltipData data_;
};

template <class Message> Tooltip<Message> tooltip(Element<Message> content, Element<Message> tip, Placement placement) {
    return Tooltip<Message>(std::move(content), std::move(tip), placement);
}

} // namespace gui
