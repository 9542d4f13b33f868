#pragma once

// The pieces window_view.cpp puts together: the cards over the window and the helpers they share.

#include <file_manager/app/chrome/window_view.hpp>

#include <optional>
#include <string>

namespace file_manager::chrome::window_parts {

// What every card of the window works from.
struct CardContext {
    const app::App& app;
    const core::theme::Theme& theme;
    float t; // the text size
    float s; // the chrome scale
    float window_width;
    float window_height;

    CardFrame frame() const { return CardFrame{theme, t, window_width}; }
};
CardContext card_context(const app::App& app, const WindowFrame& frame);

// A text of the given size in the given colour, 1.3 lines high; it wraps at the card's width.
AppElement paragraph(std::string text, float size, gui::Color colour);
// A body text (size t, fg), a note (t − 1, muted).
AppElement body_text(const CardContext& card, std::string text);
AppElement note_text(const CardContext& card, std::string text);
// An accent button; without a message it is drawn disabled.
AppElement button(const CardContext& card, std::string label, gui::Color colour, std::optional<AppMessage> message);

// The card the state asks for, if any, first match wins: the closing question, the Go-to picker, the
// open dialog, then the page.
std::optional<AppElement> card(const CardContext& card);

std::optional<AppElement> closing_card(const CardContext& card);
std::optional<AppElement> picker_card(const CardContext& card);
std::optional<AppElement> dialog_card(const CardContext& card);
std::optional<AppElement> page_card(const CardContext& card);

AppElement settings_card(const CardContext& card);
AppElement help_card(const CardContext& card);
AppElement about_card(const CardContext& card);
AppElement licences_card(const CardContext& card);
float settings_rail_width(float text_size);

// The connections and machines page: a rail of four sections beside the chosen one, scrolling in a
// panel as high as the window allows.
AppElement connections_card(const CardContext& card);
float connections_panel_height(float window_height);
float connections_rail_width(float text_size);

// The open row menu at the pointer, over a layer that closes it when pressed.
AppElement row_menu(const app::App& app, const WindowFrame& frame);

} // namespace file_manager::chrome::window_parts
