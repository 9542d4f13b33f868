#pragma once

// The pieces every studio dialog is drawn from: texts at the dialog scale, accent buttons, themed fields,
// the labelled row cell and the card on the modal layer.

#include <studio/app/dialogs/internal.hpp>
#include <studio/app/settings/dialog/setting_store.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/elided_text.hpp>
#include <ui/help.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace studio::app::dialogs::view {

using Element = gui::Element<app::Message>;

inline gui::Color colour(const core::theme::Color& c) {
    return ui::to_gui(c);
}

inline Element label(std::string text, float size, gui::Color color) {
    return gui::text(std::move(text)).size(size).line_height(gui::LineHeight::relative(1.3f)).color(color);
}

inline Element fixed_label(std::string text, float size, gui::Color color, float width) {
    return gui::text(std::move(text))
        .size(size)
        .line_height(gui::LineHeight::relative(1.3f))
        .color(color)
        .width(gui::Length::fixed(width));
}

// A one-line text that takes the room its row leaves, elided with "…" and whole in a tooltip.
inline Element elided_label(const core::theme::Theme& theme, std::string text, float size, gui::Color color) {
    return ui::elided_text<app::Message>(std::move(text), size, color, theme);
}

// An accent button; without a message it is drawn disabled.
inline Element button(std::string text, gui::Color color, float s, std::optional<app::Message> message) {
    return ui::accent_button<app::Message>(std::move(text), color, s).on_press_maybe(std::move(message));
}

inline Element field(const core::theme::Theme& theme, std::string placeholder, std::string value, float s,
                     std::function<app::Message(std::string)> on_input, std::optional<app::Message> on_submit = {},
                     std::optional<gui::Id> id = {}, bool secure = false, std::optional<float> width = {}) {
    auto input = gui::text_input<app::Message>(std::move(placeholder), std::move(value))
                     .size(14 * s)
                     .on_input(std::move(on_input))
                     .secure(secure)
                     .style([bg = colour(theme.bg), border = colour(theme.muted), fg = colour(theme.fg)](
                                gui::TextInputStatus status) { return ui::text_field(bg, border, fg, status); });
    if (on_submit)
        input.on_submit(std::move(*on_submit));
    if (id)
        input.id(std::move(*id));
    if (width)
        input.width(gui::Length::fixed(*width));
    return input;
}

// The width of a field (text 14 × s, the field's padding of 10 either side) that shows its placeholder whole.
inline float placeholder_field_width(std::string_view placeholder, float s) {
    return std::ceil(static_cast<float>(core::utf8::char_count(placeholder)) * 0.602f * 14 * s) + 22;
}

// The 140 s label cell of a settings row, with its help tip; a label that needs more room on one line with its
// tip ("Projects folder") widens its cell rather than breaking in two.
inline Element field_label(const core::theme::Theme& theme, std::string text, std::optional<std::string_view> help,
                           float s, std::optional<gui::Color> color = {}) {
    const float one_line = std::ceil(static_cast<float>(core::utf8::char_count(text)) * 0.602f * 14 * s) +
                           (help ? 6 * s + 16 * s : 0.0f) + 1;
    auto row = gui::row<app::Message>().spacing(6 * s).width(gui::Length::fixed(std::max(140 * s, one_line)));
    row.push(label(std::move(text), 14 * s, color.value_or(colour(theme.fg))));
    if (help)
        row.push(ui::help<app::Message>(*help, theme, s));
    return row;
}

// The card on the modal layer: width capped by the window, `surface` background, a border.
inline Element card(const core::theme::Theme& theme, Element content, float width, float window_width,
                    gui::Color border, float padding = 20) {
    float w = window_width > 16 ? std::min(width, window_width - 16) : width;
    Element body = gui::container(std::move(content))
                       .padding(padding)
                       .width(gui::Length::fixed(w))
                       .style(ui::modal_card(colour(theme.surface), border));
    return ui::modal<app::Message>(std::move(body), colour(theme.scrim));
}

inline Element scroll_area(const core::theme::Theme& theme, Element content, float height) {
    return gui::scrollable<app::Message>(std::move(content))
        .height(gui::Length::fixed(height))
        .width(gui::Length::fill())
        .style([fg = colour(theme.fg), accent = colour(theme.accent)](gui::ScrollableStatus status) {
            return ui::scrollbar(fg, accent, status);
        });
}

// The window's share for a list or scroll area: `preferred`, or the window less `margin` when smaller.
inline float capped(float preferred, float window, float margin) {
    return window > margin ? std::min(preferred, window - margin) : preferred;
}

Element setting_field_row(const core::theme::Theme& t, std::string_view adapter, const build::SettingField& field_info,
                          const core::json::Value::Object& values, Scope scope,
                          const std::optional<Fallback>& fallback_value, float s);

// Bodies drawn by the Settings frame.
Element general_page(const StudioApp& app, float s);
Element editor_page(const StudioApp& app, float s, float card_width);
Element machine_page(const StudioApp& app, float s);
Element project_page(const StudioApp& app, float s);
Element target_page(const StudioApp& app, float s);

// The note under a Keyboard Shortcuts group, naming the editor's help chord of the key profile in use.
std::string page_note(std::string_view group, editor::app::KeymapProfile profile);

Element settings_view(const StudioApp& app);
Element about_view(const StudioApp& app);
Element help_view(const StudioApp& app);
Element recent_projects_view(const StudioApp& app);
Element new_project_view(const StudioApp& app);
Element confirm_view(const StudioApp& app);

} // namespace studio::app::dialogs::view
