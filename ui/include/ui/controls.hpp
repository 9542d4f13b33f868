#pragma once

#include <ui/icons/tinted.hpp>
#include <core/theme/theme.hpp>
#include <ui/color.hpp>
#include <ui/style.hpp>

#include <gui/gui.hpp>

#include <cmath>
#include <optional>
#include <string>

// The small controls every tool shares: icon and accent buttons, clearable fields, tooltips, the modal
// layer, and the styles of fields, scroll bars and tab chips.
namespace ui {

// Rounds a scaled padding to whole pixels, halves away from zero.
inline float round_padding(float value) {
    return std::round(value);
}

gui::ButtonStyle icon_button_style(gui::Color color, gui::ButtonStatus status);
gui::ButtonStyle icon_button_style_for_icon(gui::Color color, bool has_message, gui::ButtonStatus status);
gui::ButtonStyle accent_button_style(gui::Color color, gui::ButtonStatus status);

inline gui::Padding icon_button_padding(float scale) {
    return gui::Padding::symmetric(round_padding(2 * scale), round_padding(6 * scale));
}

// A compact button showing a short glyph; without a message it is disabled.
template <class Message>
gui::Element<Message> icon_button(std::string glyph, std::optional<Message> message, gui::Color color, float scale) {
    return gui::button(gui::Element<Message>(
                           gui::text(std::move(glyph)).size(16 * scale).line_height(gui::LineHeight::relative(1.3f))))
        .on_press_maybe(std::move(message))
        .padding(icon_button_padding(scale))
        .style([color](gui::ButtonStatus status) { return icon_button_style(color, status); });
}

// An outlined accent button; the caller attaches its press message (none disables it).
template <class Message> gui::Button<Message> accent_button(std::string label, gui::Color color, float scale) {
    return gui::button(gui::Element<Message>(
                           gui::text(std::move(label)).size(16 * scale).line_height(gui::LineHeight::relative(1.3f))))
        .padding(gui::Padding::symmetric(round_padding(4 * scale), round_padding(10 * scale)))
        .style([color](gui::ButtonStatus status) { return accent_button_style(color, status); });
}

namespace icons {
// The compact button with an icon of the shared set.
template <class Message>
gui::Element<Message> icon_button(ui::icons::Icon icon, std::optional<Message> message, gui::Color color, float scale) {
    const bool has_message = message.has_value();
    const float opacity = has_message ? 1.0f : 0.35f;
    return gui::button(gui::Element<Message>(ui::icons::tinted(icon, color.with_alpha(opacity), 16 * scale)))
        .on_press_maybe(std::move(message))
        .padding(icon_button_padding(scale))
        .style([color, has_message](gui::ButtonStatus status) {
            return icon_button_style_for_icon(color, has_message, status);
        });
}
} // namespace icons

// A text field with a clear icon at its right while it holds text; typed text never runs under the icon.
template <class Message>
gui::Element<Message> clearable_field(gui::TextInput<Message> input, bool has_text, Message clear,
                                      gui::Color icon_color, float vertical, float horizontal, float scale) {
    input.padding(
        gui::Padding{vertical, has_text ? horizontal + 12 * scale + horizontal : horizontal, vertical, horizontal});
    auto layers = gui::stack<Message>({gui::Element<Message>(input)}).width(gui::Length::fill());
    if (has_text) {
        gui::Element<Message> icon(ui::icons::tinted(ui::icons::Icon::X, icon_color.scale_alpha(0.7f), 12 * scale));
        layers.push(
            gui::container(gui::Element<Message>(
                               gui::mouse_area(icon).on_press(std::move(clear)).interaction(gui::CursorShape::Pointer)))
                .width(gui::Length::fill())
                .height(gui::Length::fill())
                .align_x(gui::Align::End)
                .align_y(gui::Align::Center)
                .padding(gui::Padding{0, horizontal, 0, 0}));
    }
    return layers;
}

// A tip shown after a 350 ms rest, 4 pixels from the element, kept inside the window.
template <class Message>
gui::Element<Message> tooltip(gui::Element<Message> content, std::string tip, const core::theme::Theme& theme,
                              gui::Placement placement) {
    gui::Element<Message> text(
        gui::text(std::move(tip)).line_height(gui::LineHeight::relative(1.3f)).color(to_gui(theme.fg)));
    return gui::tooltip(std::move(content), text, placement)
        .gap(4)
        .padding(4)
        .delay(std::chrono::milliseconds(350))
        .snap_within_viewport(true)
        .style(gui::ContainerStyle{.text_color = to_gui(theme.fg),
                                   .background = to_gui(theme.surface),
                                   .border = gui::Border{to_gui(theme.border), 1.0f, gui::Radius::all(4.0f)}});
}

// The layer behind a dialog: a scrim that takes every press and hover away from the view behind it.
template <class Message> gui::Element<Message> modal(gui::Element<Message> dialog, gui::Color scrim) {
    return gui::opaque(gui::Element<Message>(
        gui::container(std::move(dialog)).center().style(gui::ContainerStyle{.background = scrim.with_alpha(0.6f)})));
}

gui::ContainerStyle modal_card(gui::Color background, gui::Color border);
gui::TextInputStyle text_field(gui::Color background, gui::Color border, gui::Color text, gui::TextInputStatus status);
gui::ScrollableStyle scrollbar_at(gui::Color base, gui::Color drag, float opacity, gui::ScrollableStatus status);
inline gui::ScrollableStyle scrollbar(gui::Color base, gui::Color drag, gui::ScrollableStatus status) {
    return scrollbar_at(base, drag, 1.0f, status);
}
gui::ContainerStyle band_style(gui::Color color, std::uint8_t kind);

inline constexpr std::uint32_t chip_active = 1u << 0;
inline constexpr std::uint32_t chip_hovered = 1u << 8;
inline constexpr std::uint32_t chip_drop_target = 1u << 16;
gui::ContainerStyle tab_chip_style(gui::Color chip, gui::Color text, std::uint32_t flags);

} // namespace ui
