#include "window_parts.hpp"

#include <ui/icons/icon.hpp>

#include <algorithm>

namespace file_manager::chrome {

namespace {

using window_parts::CardContext;

AppElement pane_side(const app::App& app, const WindowFrame& frame, PaneId side, float width) {
    const PaneState& pane = app.pane(side);
    const auto index = static_cast<std::size_t>(side);
    PaneViewInput input{.theme = app.theme,
                        .text_size = app.text_size,
                        .side = side,
                        .active = app.active == side,
                        .pane = pane,
                        .other_capabilities = app.pane(other_pane(side)).location.capabilities,
                        .bookmarks = app.config.places.bookmarks,
                        .files = app.config.file,
                        .width = width,
                        .window_height = frame.area.height,
                        .scroll = app.list_scroll[index],
                        .last_scroll = app.scrolled_at[index],
                        .now = frame.now};
    return gui::container(pane_view(input).map([](PaneMessage message) { return app_message(std::move(message)); }))
        .width(gui::Length::fixed(width))
        .height(gui::Length::fill());
}

// The swap button between the panes. The file manager always lives in a host's window, whose menu bar
// is the host's, so the column starts level with the panes' toolbars.
AppElement swap_column(const app::App& app) {
    const float s = chrome_scale(app.text_size);
    AppElement swap = ui::icons::icon_button<AppMessage>(
        ui::icons::Icon::ArrowRightLeft, AppMessage(app::msg::SwapSides{}), ui::to_gui(app.theme.accent), s);
    return gui::container(ui::tooltip(std::move(swap), "Swap sides", app.theme, gui::Placement::Bottom))
        .width(gui::Length::fixed(swap_column_width(app.text_size)))
        .height(gui::Length::fill())
        .align_x(gui::Align::Center)
        .align_y(gui::Align::Start)
        .padding(gui::Padding{42 * s, 0, 0, 0});
}

} // namespace

WindowFrame frame_of(const app::App& app, gui::Clock::time_point now) {
    return WindowFrame{app.window_size, app.window_bounds, now};
}

float swap_column_width(float text_size) {
    return 24 * chrome_scale(text_size);
}
float dock_body_height(float text_size) {
    return 132 * chrome_scale(text_size);
}

namespace {

// The dock's header: a chip's line with its padding of 4, in a row padded by 4 above and below.
float dock_header_height(float text_size) {
    return line_height_factor * (text_size - 1) + 4 * 4;
}

} // namespace

float area_height_kept(float text_size, float area_width) {
    const float pane_width = std::max((area_width - swap_column_width(text_size)) / 2, 0.0f);
    return pane_height_for_rows(text_size, pane_width, rows_kept) + dock_header_height(text_size);
}

float dock_body_room(float text_size, float area_height, float pane_width, std::size_t panes_keep, float wants) {
    const float header = dock_header_height(text_size);
    const float panes = pane_height_for_rows(text_size, pane_width, panes_keep);
    const float room = std::min(std::max(dock_body_height(text_size), wants), area_height - header - panes);
    // One notice line and the body's padding of 6 above and below.
    const float one_line = line_height_factor * (text_size - 1) + 2 * 6;
    return room >= one_line ? room : 0.0f;
}

ViewParts view_parts(const app::App& app, const WindowFrame& frame) {
    const float swap = swap_column_width(app.text_size);
    const float pane_width = std::max((frame.area.width - swap) / 2, 0.0f);
    AppElement panes = gui::row<AppMessage>({pane_side(app, frame, PaneId::Left, pane_width), swap_column(app),
                                             pane_side(app, frame, PaneId::Right, pane_width)})
                           .width(gui::Length::fill())
                           .height(gui::Length::fill());
    // While a transfer waits for an answer, the panes give way down to one row so that its question and all its
    // answers show; where even that row leaves them too little room, the panes give way altogether until the
    // question is answered.
    const bool asking = app.queue.prompt() && !app.dock_hidden;
    const float wants = asking ? conflict_body_height(app) : 0;
    float dock_body = dock_body_room(app.text_size, frame.area.height, pane_width, asking ? 1 : rows_kept, wants);
    const bool panes_give_way = asking && dock_body + 0.5f < wants;
    if (panes_give_way)
        dock_body = std::max(std::min(wants, frame.area.height - dock_header_height(app.text_size)), 0.0f);
    auto column = gui::column<AppMessage>();
    if (!panes_give_way)
        column.push(std::move(panes));
    column.push(dock_view(app, dock_body));
    AppElement main = gui::container(AppElement(std::move(column)))
                          .width(gui::Length::fixed(frame.area.width))
                          .height(gui::Length::fixed(frame.area.height))
                          .style(surface_style(ui::to_gui(app.theme.surface)))
                          .clip();

    const CardContext context = window_parts::card_context(app, frame);
    std::optional<AppElement> overlay = window_parts::card(context);
    // A card hides the row menu.
    if (!overlay && app.context_menu)
        overlay = window_parts::row_menu(app, frame);
    return ViewParts{std::move(main), std::move(overlay)};
}

AppElement window_view(const app::App& app, const WindowFrame& frame) {
    ViewParts parts = view_parts(app, frame);
    if (!parts.overlay)
        return std::move(parts.main);
    return gui::stack<AppMessage>({std::move(parts.main), std::move(*parts.overlay)})
        .width(gui::Length::fixed(frame.area.width))
        .height(gui::Length::fixed(frame.area.height));
}

namespace window_parts {

CardContext card_context(const app::App& app, const WindowFrame& frame) {
    // A card is drawn over the file manager's area (in the studio, the editor area less its tab strip), so it is
    // sized from that area, not from the whole window.
    return CardContext{app, app.theme, app.text_size, chrome_scale(app.text_size), frame.area.width, frame.area.height};
}

AppElement paragraph(std::string text, float size, gui::Color colour) {
    return AppElement(ui::label_text(std::move(text), size, colour));
}

AppElement body_text(const CardContext& card, std::string text) {
    return paragraph(std::move(text), card.t, ui::to_gui(card.theme.fg));
}

AppElement note_text(const CardContext& card, std::string text) {
    return paragraph(std::move(text), card.t - 1, ui::to_gui(card.theme.muted));
}

AppElement button(const CardContext& card, std::string label, gui::Color colour, std::optional<AppMessage> message) {
    return ui::accent_button<AppMessage>(std::move(label), colour, card.s).on_press_maybe(std::move(message));
}

std::optional<AppElement> card(const CardContext& context) {
    if (auto closing = closing_card(context))
        return closing;
    if (auto picker = picker_card(context))
        return picker;
    if (auto dialog = dialog_card(context))
        return dialog;
    return page_card(context);
}

} // namespace window_parts

} // namespace file_manager::chrome
