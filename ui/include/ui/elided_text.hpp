#pragma once

#include <ui/controls.hpp>

#include <string>

namespace ui {

// A one-line text that takes the room left to it and ends with "…" where it is short; resting on it shows the
// whole text.
template <class Message>
gui::Element<Message> elided_text(std::string text, float size, gui::Color colour, const core::theme::Theme& theme,
                                  gui::Placement placement = gui::Placement::Bottom) {
    gui::Element<Message> line(gui::text(text)
                                   .size(size)
                                   .line_height(gui::LineHeight::relative(1.3f))
                                   .color(colour)
                                   .elide()
                                   .width(gui::Length::fill()));
    return tooltip<Message>(std::move(line), std::move(text), theme, placement);
}

} // namespace ui
