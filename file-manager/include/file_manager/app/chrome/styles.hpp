#pragma once

// The look every file-manager view shares: the chrome scale, the monospace advance the views count
// characters with, the panel and row styles, and the frame of every card. Plain functions of colours
// and flags; nothing here keeps state except the advance, measured once.

#include <core/theme/theme.hpp>
#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/style.hpp>

#include <gui/gui.hpp>

#include <string>
#include <string_view>

namespace file_manager::chrome {

// Background alphas of list rows and the column header, in one place.
inline constexpr float selected_alpha = 0.22f;
inline constexpr float hovered_alpha = 0.08f;
inline constexpr float outline_alpha = 0.45f;
inline constexpr float header_cell_alpha = 0.14f;
inline constexpr float resize_handle_alpha = 0.16f;

// Every text of the views is set 1.3 times its size high.
inline constexpr float line_height_factor = 1.3f;

// Fixed chrome grows with the text size up to 15 points and at half that rate above.
float chrome_scale(float text_size);

// The advance of one cell of the embedded regular monospace face at size 1: a text of n characters
// at size t is n × t × advance_per_size() wide. Measured on the first call, once per process.
float advance_per_size();

// How many monospace characters of size `text_size` fit into `room` pixels; 0 when none do.
std::size_t characters_fitting(float room, float text_size);

// The card width for a requested width in a window `window_width` wide: 48 pixels of margin, but never
// below 320 (in a window narrower than 368 the minimum wins).
// A card's width: as requested, kept `margin` (48 unless said) inside the window and at least 320.
float card_width(float requested, float window_width, float margin = 48.0f);

gui::ContainerStyle surface_style(gui::Color background);
gui::ContainerStyle framed_style(gui::Color background, gui::Color frame);
gui::ContainerStyle row_container_style(gui::Color tint, bool selected, bool hovered, bool outlined);
gui::ButtonStyle row_style(gui::Color tint, gui::Color text, bool selected, gui::ButtonStatus status);
gui::ContainerStyle header_cell_style(gui::Color tint, gui::Color frame);
gui::ContainerStyle resize_handle_style(gui::Color tint);

// A shortcut as this system spells it: ⌘ chords through the shared chord words (Ctrl+Shift+B for
// ⌘B), and ⌥ ⌃ ⇧ without ⌘ as Alt, Ctrl and Shift ("⌥←" is "Alt+←"). Plain keys stay as written.
std::string key_label(std::string_view symbols);

// A name from a disk, an image or a machine as one line of visible text: control characters become
// their Unicode control pictures (a line feed shows as ␊), line and paragraph separators ␤, and the
// characters that reorder text (bidirectional embeddings, overrides and isolates) and bytes that are
// not UTF-8 show as �, so that no name can break a row or make its neighbours read backwards. Every
// character becomes exactly one, so character budgets still hold.
std::string visible_text(std::string_view text);

template <class Message> gui::Element<Message> text_line(std::string content, float size, gui::Color color) {
    return gui::Element<Message>(ui::label_text(std::move(content), size, color).wrapping(gui::Wrapping::None));
}

// A vertical bar between groups of toolbar buttons.
template <class Message> gui::Element<Message> toolbar_divider(gui::Color color, float scale) {
    return gui::container(gui::Element<Message>(gui::space()))
        .width(gui::Length::fixed(1))
        .height(gui::Length::fixed(16 * scale))
        .style(surface_style(color));
}

// What a card needs to know of the window and the text.
struct CardFrame {
    const core::theme::Theme& theme;
    float text_size = 15.0f;
    float window_width = 1024.0f;
};

// The frame of every card: the title in accent 4 points above the body text, the body and the buttons,
// in a modal card over a dimmed window.
template <class Message>
gui::Element<Message> card_sized(const CardFrame& frame, std::string title, gui::Element<Message> body,
                                 gui::Row<Message> buttons, float requested_width, float margin = 48.0f) {
    const auto& theme = frame.theme;
    gui::Element<Message> heading = text_line<Message>(std::move(title), frame.text_size + 4, ui::to_gui(theme.accent));
    buttons.spacing(8);
    auto stack = gui::column<Message>({heading, std::move(body), gui::Element<Message>(buttons)}).spacing(14);
    gui::Element<Message> card = gui::container(gui::Element<Message>(stack))
                                     .padding(24)
                                     .width(gui::Length::fixed(card_width(requested_width, frame.window_width, margin)))
                                     .style(ui::modal_card(ui::to_gui(theme.surface), ui::to_gui(theme.accent)));
    // A card taller than the area it is drawn in (the File Manager beside an open terminal and bottom panel)
    // scrolls there, so that its buttons are reached rather than cut.
    gui::Element<Message> fitting =
        gui::scrollable(gui::Element<Message>(
                            gui::container(std::move(card)).width(gui::Length::fill()).align_x(gui::Align::Center)))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(gui::Length::shrink())
            .style([fg = ui::to_gui(theme.fg), accent = ui::to_gui(theme.accent)](gui::ScrollableStatus status) {
                return ui::scrollbar(fg, accent, status);
            });
    return ui::modal(std::move(fitting), ui::to_gui(theme.scrim));
}

// The name field of the new-entry and rename dialogs; the application focuses it by its id.
inline constexpr std::string_view name_input_id = "fm-mutation-name";

template <class Message, class OnInput>
gui::Element<Message> name_input(const CardFrame& frame, std::string placeholder, std::string value, OnInput on_input,
                                 Message on_confirm) {
    const gui::Color surface_2 = ui::to_gui(frame.theme.surface_2);
    const gui::Color accent = ui::to_gui(frame.theme.accent);
    const gui::Color fg = ui::to_gui(frame.theme.fg);
    return gui::text_input<Message>(std::move(placeholder), std::move(value))
        .id(gui::Id(std::string(name_input_id)))
        .size(frame.text_size)
        .on_input(std::move(on_input))
        .on_submit(std::move(on_confirm))
        .style([=](gui::TextInputStatus status) { return ui::text_field(surface_2, accent, fg, status); });
}

} // namespace file_manager::chrome
