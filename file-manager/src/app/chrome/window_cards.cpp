/*
 * Builds two of the cards drawn over the window: the question asked on closing and the Go-to
 * picker. Each is derived afresh from the app's state and returns nullopt when that state is not
 * set, which lets the caller try the next card. Nothing here changes the state: presses and typing
 * are sent out as messages. The picker's rows come from the saved places and the current filter,
 * so a new filter shows once the card is built again.
 */
#include "window_parts.hpp"

#include <file_manager/columns/cell_text.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::chrome::window_parts {

namespace {

namespace msg = app::msg;

// Used both to size the cards and to work out how much of a place fits a picker row; the two must
// agree or places are cut at the wrong length.
constexpr float card_request = 640.0f;

gui::Row<AppMessage> button_row() {
    return gui::row<AppMessage>().align_items(gui::Align::Center);
}

// The characters of a place that fit a picker row: the card's width less its padding, the list's scroll bar,
// the row's padding and the star before the place.
std::size_t picker_place_budget(const CardContext& card) {
    // These numbers repeat the layout and must follow it: 2 * 8 is the padding in picker_row and
    // the single 8 its spacing. A card 640 wide leaves a list of 580 and a room of 556 before the
    // star; with characters 6 wide that is 550, or 91 characters.
    const float list = card_width(card_request, card.window_width) - 2 * 24 - 12;
    const float room = list - 2 * 8 - 8 - card.t * advance_per_size();
    return characters_fitting(room, card.t);
}

AppElement picker_row(const CardContext& card, const PickerRow& row, bool highlighted) {
    const gui::Color accent = ui::to_gui(card.theme.accent);
    const gui::Color fg = ui::to_gui(card.theme.fg);
    // Control characters are replaced before shortening, so the budget counts what is drawn and
    // the tooltip shows the same text. The message sent on a press carries the unaltered
    // row.place.
    const std::string place = visible_text(fmt::format("{}:{}", row.place.provider, row.place.path));
    // A long place is shortened in its middle, so that two places in one deep folder keep the ends that tell
    // them apart; its whole text shows on hover.
    std::string shown = elide_middle(place, picker_place_budget(card));
    const bool shortened = shown != place;
    AppElement content = gui::row<AppMessage>({text_line<AppMessage>(row.bookmarked ? "★" : " ", card.t,
                                                                     ui::to_gui(card.theme.accent_3)),
                                               text_line<AppMessage>(std::move(shown), card.t, fg)})
                             .spacing(8);
    if (shortened)
        content = ui::tooltip(std::move(content), place, card.theme, gui::Placement::FollowCursor);
    return gui::button(std::move(content))
        .width(gui::Length::fill())
        .padding(gui::Padding::symmetric(3, 8))
        .on_press(msg::PickPlace{row.place})
        .style(
            [accent, fg, highlighted](gui::ButtonStatus status) { return row_style(accent, fg, highlighted, status); });
}

} // namespace

std::optional<AppElement> closing_card(const CardContext& card) {
    const app::App& app = card.app;
    if (!app.close_prompt.prompt)
        return std::nullopt;
    // Waiting transfers plus the active one: two waiting and one active make 3. At 0 the prompt is
    // still shown, for a confirmed file operation that is finishing, and then there is no cancel
    // button, only "Keep open".
    const std::size_t n = app.queue.waiting_count() + (app.queue.has_active() ? 1 : 0);
    std::string title = n > 0 ? "Transfers running" : "Finishing file operations";
    std::string text = n == 0   ? std::string("Finishing the confirmed file operation before closing.")
                       : n == 1 ? std::string("1 transfer is running")
                                : fmt::format("{} transfers are running or queued", n);
    auto buttons = button_row();
    if (n > 0)
        buttons.push(
            button(card, "Cancel transfers and close", ui::to_gui(card.theme.danger), AppMessage(msg::ConfirmClose{})));
    buttons.push(button(card, "Keep open", ui::to_gui(card.theme.accent), AppMessage(msg::CancelClose{})));
    auto body = gui::column<AppMessage>({body_text(card, std::move(text))}).spacing(10);
    return card_sized<AppMessage>(card.frame(), std::move(title), AppElement(body), std::move(buttons), card_request);
}

float picker_list_height(float window_height) {
    // Leaves 240 of the window for everything but the list, within limits: a window of 500 gives
    // 260, one of 350 is raised to 160, and from 560 up the list stays at 320.
    return std::clamp(window_height - 240.0f, 160.0f, 320.0f);
}

std::optional<AppElement> picker_card(const CardContext& card) {
    const app::App& app = card.app;
    if (!app.picker)
        return std::nullopt;
    const auto& theme = card.theme;
    const gui::Color surface_2 = ui::to_gui(theme.surface_2);
    const gui::Color accent = ui::to_gui(theme.accent);
    const gui::Color fg = ui::to_gui(theme.fg);
    AppElement filter =
        gui::text_input<AppMessage>("Filter bookmarks and recent folders", app.picker->filter)
            .id(gui::Id("fm-picker-filter"))
            .size(card.t)
            .on_input([](std::string text) { return AppMessage(msg::PickerInput{std::move(text)}); })
            .on_submit(msg::Key{gui::Key::named(gui::NamedKey::Enter), 0})
            .style([=](gui::TextInputStatus status) { return ui::text_field(surface_2, accent, fg, status); });

    const Places& places = app.config.places;
    const std::vector<PickerRow> rows = places.picker_rows(app.picker->filter);
    auto list = gui::column<AppMessage>().spacing(1).width(gui::Length::fill());
    // The highlight is an index into these filtered rows, not into the saved places, so the same
    // number can mean another place once the filter changes. An index past the end highlights no
    // row.
    for (std::size_t i = 0; i < rows.size(); ++i)
        list.push(picker_row(card, rows[i], i == app.picker->highlight));
    if (rows.empty()) {
        // Tells a filter that matches nothing from having no places at all, where a hint on how to
        // get some is more use.
        const bool any = !places.bookmarks.empty() || !places.recents.empty();
        // A sentence that wraps in the card rather than running past its edge.
        list.push(AppElement(ui::label_text(any ? std::string("Nothing matches.")
                                                : fmt::format("No places yet. {} bookmarks the current folder; "
                                                              "visited folders appear here.",
                                                              key_label("⌘D")),
                                            card.t, ui::to_gui(theme.muted))
                                 .width(gui::Length::fill())));
    }
    // The height depends on the window alone, so the card keeps its size while the filter shortens
    // or empties the list.
    AppElement scroller =
        gui::scrollable(AppElement(list))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(gui::Length::fixed(picker_list_height(card.window_height)))
            .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
    auto body = gui::column<AppMessage>({std::move(filter), std::move(scroller)}).spacing(10);
    auto buttons = button_row();
    buttons.push(button(card, "Cancel (Esc)", ui::to_gui(theme.muted), AppMessage(msg::ClosePicker{})));
    std::string title = app.active == PaneId::Right ? "Go to — right pane" : "Go to — left pane";
    return card_sized<AppMessage>(card.frame(), std::move(title), AppElement(body), std::move(buttons), card_request);
}

} // namespace file_manager::chrome::window_parts
