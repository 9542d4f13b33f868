/*
 * Picks the card for the page the app has open, and wraps the hex card's own messages as app
 * messages so that it fits in beside the others.
 */
#include "app/run/run_card.hpp"
#include "window_parts.hpp"

namespace file_manager::chrome::window_parts {

namespace {

std::optional<AppElement> hex_page(const CardContext& card) {
    // Without hex state there is nothing to draw, so the page yields no card.
    if (!card.app.hex)
        return std::nullopt;
    const hex::HexCardInput input{card.theme, card.t, card.window_width, card.window_height, card.app.hex};
    return hex::hex_card(input).map([](hex::HexCardMessage message) { return app_message(std::move(message)); });
}

} // namespace

std::optional<AppElement> page_card(const CardContext& card) {
    switch (card.app.card) {
    case app::Card::Hex:
        return hex_page(card);
    case app::Card::Settings:
        return settings_card(card);
    case app::Card::Shortcuts:
        return help_card(card);
    case app::Card::About:
        return about_card(card);
    case app::Card::Licences:
        return licences_card(card);
    case app::Card::RunPrompt:
        return run_card(card);
    case app::Card::Connections:
        return connections_card(card);
    default:
        // A value with no page gives nullopt, which leaves the window free to show the row menu.
        break;
    }
    return std::nullopt;
}

} // namespace file_manager::chrome::window_parts
