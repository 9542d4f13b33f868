#pragma once

#include <core/theme/theme.hpp>
#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/menu.hpp>
#include <ui/style.hpp>

#include <gui/gui.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Drawing the menu bar and the open dropdown. Sizes scale with the host's interface scale s.
namespace ui::menu {

using ui::label_text;
using ui::panel_style;

// The id of the open menu's scrolling list of entries.
inline constexpr std::string_view dropdown_scroll_id = "menu-dropdown-entries";

// Where the open dropdown's list is scrolled to when the keys move its highlight: the selected entry ends at
// the foot of a list `room` tall, or the list stays at its top while the entry fits there. Entries are
// 24·s tall, separators 7·s, as the dropdown draws them.
template <class Message>
double dropdown_scroll_for(const Menu<Message>& menu, std::optional<std::size_t> selected, double scale, double room) {
    if (!selected)
        return 0.0;
    double bottom = 0.0;
    for (std::size_t k = 0; k <= *selected && k < menu.entries.size(); ++k)
        bottom += (std::holds_alternative<Item<Message>>(menu.entries[k]) ? 24.0 : 7.0) * scale;
    return std::max(0.0, bottom - room);
}

// The height of the open dropdown's list in a window `window_height` tall: the whole list when it fits under
// the bar, inside the panel's one-pixel border; else only the entries from its top that fit whole (a separator
// never ends it), so that the list ends at the foot of a whole row and scrolls for the rest.
template <class Message> double dropdown_list_height(const Menu<Message>& menu, double scale, double window_height) {
    const double room = window_height - 26.0 * scale - 2.0;
    double whole = 0.0;
    double ends_on_row = 0.0;
    for (const auto& entry : menu.entries) {
        const bool item = std::holds_alternative<Item<Message>>(entry);
        const double next = whole + (item ? 24.0 : 7.0) * scale;
        // A hair of rounding in the scale leaves a row that fits whole.
        if (next > room + 1e-6)
            return ends_on_row > 0.0 ? ends_on_row : std::max(0.0, room);
        whole = next;
        if (item)
            ends_on_row = whole;
    }
    return whole;
}

// The horizontal rule between groups of entries (shared with context menus).
template <class Message> gui::Element<Message> separator(const core::theme::Theme& theme, float s) {
    gui::Element<Message> rule =
        gui::Container<Message>(gui::Element<Message>(gui::space()))
            .width(gui::Length::fill())
            .height(gui::Length::fixed(1.0f))
            .style(gui::ContainerStyle{.background = to_gui(theme.boundary_neutral).scale_alpha(0.35f)});
    return gui::container(rule)
        .width(gui::Length::fill())
        .height(gui::Length::fixed(7 * s))
        .padding(gui::Padding::symmetric(0, 6 * s))
        .align_y(gui::Align::Center);
}

// The bar of menu titles. `open` makes the host's open message (a menu index, or none to close) and
// `hover_title` its hover message. `fit` below 1 draws the titles smaller, with tighter padding, in a bar of
// the same height, for a window too narrow for them at their size.
template <class Message>
gui::Element<Message> bar(const std::vector<Menu<Message>>& menus, const MenuBarState& state,
                          const core::theme::Theme& theme, std::optional<gui::Element<Message>> trailing, float s,
                          const std::function<Message(std::optional<std::size_t>)>& open,
                          const std::function<Message(std::size_t)>& hover_title, float fit = 1.0f) {
    const float t = s * fit;
    auto active_index = [&]() -> std::optional<std::size_t> {
        if (const auto* armed = std::get_if<bar_state::Armed>(&state))
            return armed->menu;
        if (const auto* o = std::get_if<bar_state::Open>(&state))
            return o->menu;
        return std::nullopt;
    }();
    auto titles =
        gui::row<Message>().spacing(2 * t).padding(gui::Padding::symmetric(0, 6 * t)).height(gui::Length::fill());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        const bool active = active_index == i;
        auto content = gui::row<Message>().align_items(gui::Align::Center);
        if (menus[i].mark)
            content.push(label_text(*menus[i].mark + " ", 15 * t, active ? to_gui(theme.accent) : to_gui(theme.muted)));
        content.push(label_text(menus[i].title, 15 * t, active ? to_gui(theme.fg) : to_gui(theme.muted)));
        gui::Element<Message> cell =
            gui::container(gui::Element<Message>(content))
                .height(gui::Length::fixed(26 * s))
                .padding(gui::Padding::symmetric(0, 9 * t))
                .align_x(gui::Align::Start)
                .align_y(gui::Align::Center)
                .style(gui::ContainerStyle{.background = active ? to_gui(theme.accent).scale_alpha(0.25f)
                                                                : to_gui(theme.surface)});
        titles.push(
            gui::mouse_area(cell).on_press(open(i)).on_enter(hover_title(i)).interaction(gui::CursorShape::Pointer));
    }
    if (trailing) {
        titles.push(gui::Element<Message>(gui::horizontal_space()));
        titles.push(*trailing);
    }
    return gui::container(gui::Element<Message>(titles))
        .width(gui::Length::fill())
        .height(gui::Length::fixed(26 * s))
        .style(gui::ContainerStyle{.background = to_gui(theme.surface)});
}

// The open menu's panel under its title, inside a window `window_height` tall, above a full-window catcher
// that closes the menu on a press outside. Nothing when no menu is open.
template <class Message>
std::optional<gui::Element<Message>> dropdown(const std::vector<Menu<Message>>& menus, const MenuBarState& state,
                                              const core::theme::Theme& theme, float cell_width, float measured_size,
                                              float s, double window_height,
                                              const std::function<Message(std::optional<std::size_t>)>& open,
                                              const std::function<Message(std::size_t)>& hover_item) {
    const auto* o = std::get_if<bar_state::Open>(&state);
    if (!o || o->menu >= menus.size())
        return std::nullopt;
    const Menu<Message>& menu = menus[o->menu];
    const double w = char_width(s, cell_width, measured_size);

    auto entries = gui::column<Message>().width(gui::Length::fill());
    for (std::size_t k = 0; k < menu.entries.size(); ++k) {
        const auto* item = std::get_if<Item<Message>>(&menu.entries[k]);
        if (!item) {
            entries.push(separator<Message>(theme, s));
            continue;
        }
        const float dim = item->enabled ? 1.0f : 0.4f;
        auto content = gui::row<Message>().align_items(gui::Align::Center).width(gui::Length::fill());
        content.push(
            label_text(item->label, 15 * s, item->enabled ? to_gui(theme.fg) : to_gui(theme.muted).scale_alpha(0.4f)));
        content.push(gui::Element<Message>(gui::horizontal_space()));
        if (item->shortcut)
            content.push(label_text(*item->shortcut, 15 * s, to_gui(theme.muted).scale_alpha(dim)));
        const bool highlighted = item->enabled && o->selected == k;
        gui::Element<Message> row =
            gui::container(gui::Element<Message>(content))
                .width(gui::Length::fill())
                .height(gui::Length::fixed(24 * s))
                .padding(gui::Padding::symmetric(0, 12 * s))
                .align_y(gui::Align::Center)
                .style(highlighted ? gui::ContainerStyle{.background = to_gui(theme.accent).scale_alpha(0.25f)}
                                   : gui::ContainerStyle{});
        if (item->enabled)
            row = gui::mouse_area(row)
                      .on_press(item->message)
                      .on_enter(hover_item(k))
                      .interaction(gui::CursorShape::Pointer);
        entries.push(row);
    }
    // A menu taller than the room under the bar scrolls inside it rather than running past the window's foot,
    // its list ending at the foot of a whole row. Its scroll bar is the one sign of the rows below, so it shows
    // at rest as it does under the pointer.
    const gui::Color fg = to_gui(theme.fg);
    const double list_height = dropdown_list_height(menu, s, window_height);
    double entries_height = 0.0;
    for (const auto& entry : menu.entries)
        entries_height += (std::holds_alternative<Item<Message>>(entry) ? 24.0 : 7.0) * s;
    const bool fits = list_height >= entries_height - 1e-3;
    gui::Element<Message> scrolling =
        gui::scrollable(gui::Element<Message>(entries))
            .id(gui::Id(std::string(dropdown_scroll_id)))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(fits ? gui::Length::shrink() : gui::Length::fixed(static_cast<float>(list_height)))
            .scrollbar_width(6 * s)
            .style([fg](gui::ScrollableStatus status) {
                if (status.kind == gui::ScrollableStatus::Kind::Active)
                    status = {gui::ScrollableStatus::Kind::Hovered, gui::ScrollbarAxis::Vertical};
                return ui::scrollbar_at(fg, fg, 1.0f, status);
            });
    // Opaque: a press on the panel, also on a disabled item, never reaches the catcher behind it.
    gui::Element<Message> panel_element =
        gui::opaque(gui::Element<Message>(gui::container(scrolling)
                                              .width(gui::Length::fixed(static_cast<float>(dropdown_width(menu, s, w))))
                                              .padding(1.0f)
                                              .style(panel_style(theme))));

    // Under the open title, moved left as far as it must to end inside the window: the box reaching from the
    // window's left edge to the panel's right edge is held to the window's width, and the panel keeps to its
    // right end.
    const double right = dropdown_left(menus, o->menu, s, w) + dropdown_width(menu, s, w);
    auto placed =
        gui::column<Message>({gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fixed(26 * s)}),
                              gui::Element<Message>(gui::container(panel_element)
                                                        .width(gui::Length::fixed(static_cast<float>(right)))
                                                        .align_x(gui::Align::End))});
    gui::Element<Message> catcher =
        gui::mouse_area(gui::Element<Message>(gui::container(gui::Element<Message>(gui::space()))
                                                  .width(gui::Length::fill())
                                                  .height(gui::Length::fill())))
            .on_press(open(std::nullopt))
            .interaction(gui::CursorShape::Idle);
    return gui::Element<Message>(gui::stack<Message>({catcher, gui::Element<Message>(placed)}));
}

} // namespace ui::menu
