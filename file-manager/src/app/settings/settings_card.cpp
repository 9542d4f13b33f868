/*
 * Builds the settings card from the state in the card context and changes nothing itself. The card
 * picks one of two sections by the stored section number and sets it beside a rail of section
 * buttons. Every button carries a message, and the handler of that message changes the settings,
 * which show when the card is built again.
 */
#include "app/chrome/window_parts.hpp"

#include <ui/start_page.hpp>

#include <fmt/format.h>

namespace file_manager::chrome::window_parts {

namespace {

namespace msg = app::msg;

constexpr float settings_width = 640.0f;

// A choice drawn as its state: "● label" in accent when chosen, the bare label in muted otherwise.
AppElement choice_button(const CardContext& card, std::string_view label, bool chosen, AppMessage message) {
    return button(card, chosen ? fmt::format("● {}", label) : std::string(label),
                  ui::to_gui(chosen ? card.theme.accent : card.theme.muted), std::move(message));
}

// The column travels as its enum number, and the handler switches on bare numbers, so reordering
// FileColumn without changing that switch would toggle the wrong column.
AppElement column_toggle(const CardContext& card, std::string_view label, bool on, FileColumn column) {
    return button(card, fmt::format("{} {}", on ? "●" : "○", label),
                  ui::to_gui(on ? card.theme.accent : card.theme.muted),
                  AppMessage(msg::ToggleColumn{static_cast<std::uint8_t>(column)}));
}

AppElement muted_line(const CardContext& card, std::string text, float size) {
    return paragraph(std::move(text), size, ui::to_gui(card.theme.muted));
}

AppElement text_size_row(const CardContext& card) {
    const gui::Color accent = ui::to_gui(card.theme.accent);
    // The step numbers belong to the TextSize handler: 1 makes the text one point smaller, 0 one
    // point larger, and 2 falls to its default case, which restores the default size.
    return gui::row<AppMessage>({button(card, "−", accent, AppMessage(msg::TextSize{1})),
                                 text_line<AppMessage>(fmt::format("{} pt", card.t), card.t, ui::to_gui(card.theme.fg)),
                                 button(card, "+", accent, AppMessage(msg::TextSize{0})),
                                 button(card, "Reset", ui::to_gui(card.theme.muted), AppMessage(msg::TextSize{2}))})
        .spacing(8)
        .align_items(gui::Align::Center);
}

// The file manager lives in the studio, which owns the theme and the menu bar.
AppElement appearance_section(const CardContext& card) {
    return gui::column<AppMessage>({muted_line(card, "Theme and menu bar follow Studio.", card.t),
                                    muted_line(card, "File Manager text size", card.t), text_size_row(card)})
        .spacing(10);
}

AppElement file_panes_section(const CardContext& card) {
    const FileSettings& files = card.app.config.file;
    auto toggles =
        gui::column<AppMessage>({column_toggle(card, "Size", files.show_size, FileColumn::Size),
                                 column_toggle(card, "Modified", files.show_modified, FileColumn::Modified),
                                 column_toggle(card, "Permissions", files.show_permissions, FileColumn::Permissions),
                                 column_toggle(card, "Type", files.show_type, FileColumn::Type)})
            .spacing(6);
    // Each button sends the value it stands for rather than a flip, so pressing the one already
    // chosen leaves the format as it is.
    auto format =
        gui::row<AppMessage>({choice_button(card, "Human size", !files.exact_size, AppMessage(msg::ExactSizes{false})),
                              choice_button(card, "Exact bytes", files.exact_size, AppMessage(msg::ExactSizes{true}))})
            .spacing(8)
            .align_items(gui::Align::Center);
    // The toggles and the format row read the one shared file settings record, which is why a
    // choice here shows in both panes.
    return gui::column<AppMessage>(
               {muted_line(card, "Columns", card.t),
                muted_line(card, "Name is always shown. The same choices and widths apply to both panes.", card.t - 1),
                AppElement(toggles), muted_line(card, "Size format", card.t), AppElement(format)})
        .spacing(10);
}

} // namespace

// The width grows with the chrome scale, not directly with the text size: a scale of 1 gives 132,
// a scale of 1.25 gives 165.
float settings_rail_width(float text_size) {
    return 132 * chrome_scale(text_size);
}

AppElement settings_card(const CardContext& card) {
    // Every stored number other than 1 falls back to Appearance, so exactly one rail entry is
    // marked and it matches the content shown below.
    const std::uint8_t section = card.app.settings_section == 1 ? 1 : 0;
    std::vector<ui::RailEntry<AppMessage>> entries;
    // These numbers are what the SettingsSection handler stores. It treats 2 differently, closing
    // the card for the emulator set-up, so a third section here could not simply take that number.
    entries.push_back({"Appearance", section == 0, AppMessage(msg::SettingsSection{0})});
    entries.push_back({"File panes", section == 1, AppMessage(msg::SettingsSection{1})});
    AppElement rail = ui::settings_rail<AppMessage>(std::move(entries), ui::to_gui(card.theme.muted),
                                                    ui::to_gui(card.theme.accent), settings_rail_width(card.t), card.s);
    AppElement content = section == 1 ? file_panes_section(card) : appearance_section(card);
    auto body = gui::row<AppMessage>({std::move(rail), std::move(content)}).spacing(16);
    auto buttons = gui::row<AppMessage>(
        {button(card, "Close (Esc)", ui::to_gui(card.theme.accent), AppMessage(msg::CloseCards{}))});
    return card_sized<AppMessage>(card.frame(), "Settings", AppElement(body), std::move(buttons), settings_width);
}

} // namespace file_manager::chrome::window_parts
