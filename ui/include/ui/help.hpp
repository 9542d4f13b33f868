#pragma once

#include <ui/markdown/render.hpp>
#include <ui/wrappers.hpp>

namespace ui {

// The round "?" marker drawn in a colour, filled at an opacity (none at 0).
template <class Message> gui::Element<Message> help_marker(gui::Color colour, float fill, float scale) {
    gui::ContainerStyle style{.border = gui::Border{colour, 1.0f, gui::Radius::all(8 * scale)}};
    if (fill > 0)
        style.background = colour.with_alpha(fill);
    return gui::container(gui::Element<Message>(gui::text("?")
                                                    .font(gui::Font{}.bold())
                                                    .size(11 * scale)
                                                    .line_height(gui::LineHeight::relative(1.3f))
                                                    .color(colour)))
        .width(gui::Length::fixed(16 * scale))
        .height(gui::Length::fixed(16 * scale))
        .align_x(gui::Align::Center)
        .align_y(gui::Align::Center)
        .style(style);
}

// A help marker beside a setting: resting on it, or clicking it, opens a card with the Markdown text.
template <class Message>
gui::Element<Message> help(std::string_view markdown, const core::theme::Theme& theme, float scale) {
    gui::Element<Message> card =
        gui::container(markdown::render<Message>(markdown, theme, gui::Font{}, std::nullopt, 12 * scale))
            .padding(10 * scale)
            .style(gui::ContainerStyle{.text_color = to_gui(theme.fg),
                                       .background = to_gui(theme.surface_2),
                                       .border = gui::Border{to_gui(theme.accent), 1.0f, gui::Radius::all(6.0f)}});
    return help_tip_element<Message>(help_marker<Message>(to_gui(theme.muted), 0, scale),
                                     help_marker<Message>(to_gui(theme.accent), 0.15f, scale), card, 340 * scale);
}

} // namespace ui
