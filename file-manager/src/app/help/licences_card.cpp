/*
 * Shows the licence page in a scrolling card that is opened from the About card and leads back to
 * it. The text is put together on first use and rendered lazily under LicencesKey, while the
 * card's width follows the text size and the list's height follows the window.
 */
#include "app/chrome/window_parts.hpp"

#include <file_manager/app/help/licences.hpp>

#include <ui/licences.hpp>
#include <ui/markdown/render.hpp>

#include <algorithm>

namespace file_manager::chrome {

namespace {

// The page is long: it is laid out again only when the theme or the text size changes.
struct LicencesKey {
    // Themes are told apart by name alone, so each needs its own name for a switch to render the
    // page again.
    std::string theme;
    float text_size = 0;
    bool operator==(const LicencesKey&) const = default;
};

} // namespace

std::string_view licences_text() {
    // A static local is built by the first call and lives until the program ends, which keeps the
    // returned view valid.
    static const std::string page = ui::licences::page("Tamlore File Manager");
    return page;
}

float licences_list_height(float window_height) {
    // The list grows with the window between heights of 400 and 800, from 160 to 560.
    return std::clamp(window_height - 240.0f, 160.0f, 560.0f);
}

float licences_card_width(float text_size) {
    // Room for 80 characters plus fixed extras. With an advance of 0.6 and a text size of 15 this
    // is 720 + 30 + 72 = 822.
    return 80.0f * advance_per_size() * text_size + 2.0f * text_size + 72.0f;
}

namespace window_parts {

AppElement licences_card(const CardContext& card) {
    const gui::Color fg = ui::to_gui(card.theme.fg);
    const gui::Color accent = ui::to_gui(card.theme.accent);
    // The callback may run after this call, so it holds its own copy of the theme. It takes the
    // text size from the key, so the layout matches the key it is kept under.
    AppElement document =
        gui::lazy<AppMessage>(LicencesKey{card.theme.name, card.t}, [theme = card.theme](const LicencesKey& key) {
            return ui::markdown::render<AppMessage>(licences_text(), theme, gui::Font{}, std::nullopt, key.text_size);
        });
    AppElement scroller =
        gui::scrollable(std::move(document))
            .id(gui::Id("fm-licences-scroll"))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(gui::Length::fixed(licences_list_height(card.window_height)))
            .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
    auto buttons = gui::row<AppMessage>({button(card, "Back", fg, AppMessage(app::msg::ShowCard{app::Card::About})),
                                         button(card, "Close (Esc)", accent, AppMessage(app::msg::CloseCards{}))});
    return card_sized<AppMessage>(card.frame(), "Third-Party Licences",
                                  AppElement(gui::column<AppMessage>({std::move(scroller)})), std::move(buttons),
                                  licences_card_width(card.t));
}

} // namespace window_parts

} // namespace file_manager::chrome
