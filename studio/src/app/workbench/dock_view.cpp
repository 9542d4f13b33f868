#include <studio/app/workbench/dock_view.hpp>

#include <gui/paragraph.hpp>

#include <map>

namespace studio::view::dock {

gui::Color status_color(const core::theme::Theme& theme, StatusColor color) {
    switch (color) {
    case StatusColor::Fg:
        return ui::to_gui(theme.fg);
    case StatusColor::Attention:
        return ui::to_gui(theme.attention);
    case StatusColor::Danger:
        return ui::to_gui(theme.danger);
    case StatusColor::Ok:
        return ui::to_gui(theme.ok);
    case StatusColor::Muted:
        break;
    }
    return ui::to_gui(theme.muted);
}

float header_label_width(std::string_view text, float s) {
    // The header asks for the same few labels every frame: each is laid out once per size.
    thread_local std::map<std::pair<std::string, float>, float> widths;
    auto key = std::pair(std::string(text), 12 * s);
    if (const auto found = widths.find(key); found != widths.end())
        return found->second;
    gui::TextParams params;
    params.size = 12 * s;
    params.wrapping = gui::Wrapping::None;
    const auto width = static_cast<float>(gui::Paragraph({gui::Span(key.first)}, params).min_bounds().width());
    widths.emplace(std::move(key), width);
    return width;
}

HeaderRoom header_room(float width, float s, float strip_width, std::string_view offer) {
    HeaderRoom room;
    float x = 0;
    for (std::size_t i = 0; i < std::size(dock_tab_labels); ++i) {
        if (i > 0)
            x += header_spacing;
        room.tab_starts[i] = x;
        x += header_label_width(dock_tab_labels[i], s) + 2 * 8;
        room.tab_ends[i] = x;
    }
    room.tabs = x;
    if (width <= 0)
        return room;
    // Arrow, tabs, notice and, when there are, the strip and the offer, with the spacing between them; one
    // pixel of slack for rounding.
    const float offer_width = offer.empty() ? 0 : header_label_width(offer, s);
    const float items = 3 + (strip_width > 0 ? 1 : 0) + (offer.empty() ? 0 : 1);
    const float fixed_but_offer =
        2 * header_padding + header_label_width("▾", s) + strip_width + header_spacing * (items - 1);
    const float fixed = fixed_but_offer + offer_width;
    const float character = header_label_width("M", s);
    const float left = width - fixed - notice_least_characters * character - 1;
    if (room.tabs <= left)
        return room;
    // The tabs show at least their widest one, so that the chosen tab can always be brought whole into sight,
    // as long as the notice keeps room for a few characters.
    float widest = 0;
    for (std::size_t i = 0; i < std::size(dock_tab_labels); ++i)
        widest = std::max(widest, room.tab_ends[i] - room.tab_starts[i]);
    const float most = width - fixed - 1 - notice_fewest_characters * character;
    if (!offer.empty() && most < widest) {
        // Even so the offer does not fit whole: it gives up what the widest tab needs, down to its "…".
        room.tabs_shown = widest;
        room.offer_shown = std::max(offer_width - (widest - most), header_label_width("…", s));
        return room;
    }
    room.tabs_shown = std::max({left, std::min(widest, most), 0.0f});
    return room;
}

float tab_scroll_fraction(const HeaderRoom& room, Tab tab) {
    if (!room.tabs_shown)
        return 0;
    const float range = room.tabs - *room.tabs_shown;
    if (range <= 0.5f)
        return 0;
    const auto i = static_cast<std::size_t>(tab);
    const float offset = std::clamp(room.tab_ends[i] - *room.tabs_shown, 0.0f, std::min(room.tab_starts[i], range));
    return i + 1 == std::size(dock_tab_labels) ? 1.0f : offset / range;
}

} // namespace studio::view::dock
