#pragma once

#include <core/theme/theme.hpp>
#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/icons/icon.hpp>
#include <ui/icons/tinted.hpp>
#include <ui/start_page_content.hpp>
#include <ui/style.hpp>

#include <gui/gui.hpp>

#include <string>
#include <utility>
#include <vector>

// The page a tool shows when nothing is open: a banner, two lists of entries and a few lines of help.
namespace ui {

// Six lines of block letters, all the same length.
std::string_view start_banner();

gui::ButtonStyle start_entry_style(gui::Color accent, gui::ButtonStatus status);

// The footer's hints ("Ctrl+O open   ·   Ctrl+T new tab") as drawn: a narrow page wraps the footer only between
// hints, never between a chord and its word.
std::string hints_kept_whole(std::string_view footer);

// The page column's largest width: 560, or the footer's width on one line where that is a little more, so that
// the last line of the page does not break in two for a few pixels (the page then fits a 1024 × 768 window).
float start_column_width(std::string_view footer);

template <class Message>
gui::Element<Message> start_page(const core::theme::Theme& theme, const gui::Font& font, StartPage<Message> page) {
    auto line = [&](std::string text, float size, gui::Color colour) {
        return gui::Element<Message>(gui::text(std::move(text))
                                         .font(font)
                                         .size(size)
                                         .line_height(gui::LineHeight::relative(1.3f))
                                         .color(colour));
    };
    auto gap = [] { return gui::Element<Message>(gui::Space{gui::Length::shrink(), gui::Length::fixed(8)}); };
    auto entry = [&](std::string label, Message message) {
        // The embedded faces have no "＋" (U+FF0B): the mark is drawn as the icon set's plus, two cells wide as
        // the fullwidth sign is and a cell from the rest of the label, as its space would put it.
        constexpr std::string_view plus_mark = "\uFF0B ";
        // A label longer than the column wraps inside it (held in a column, it is not kept on one line as a
        // button's own label is).
        gui::Element<Message> content(gui::column<Message>(
            {gui::Element<Message>(gui::text(label.starts_with(plus_mark) ? label.substr(plus_mark.size()) : label)
                                       .font(font)
                                       .size(14)
                                       .line_height(gui::LineHeight::relative(1.3f)))}));
        if (label.starts_with(plus_mark))
            content =
                gui::row<Message>(
                    {gui::Element<Message>(gui::container<Message>(gui::Element<Message>(icons::tinted(
                                                                       icons::Icon::Plus, to_gui(theme.accent), 12)))
                                               .width(gui::Length::fixed(2 * 0.602f * 14))
                                               .align_x(gui::Align::Center)),
                     std::move(content)})
                    .spacing(0.602f * 14)
                    .align_items(gui::Align::Center);
        return gui::Element<Message>(gui::button(std::move(content))
                                         .on_press(std::move(message))
                                         .padding(gui::Padding::symmetric(2, 4))
                                         .style([accent = to_gui(theme.accent)](gui::ButtonStatus status) {
                                             return start_entry_style(accent, status);
                                         }));
    };

    auto column = gui::column<Message>().spacing(8).align_items(gui::Align::Start);
    column.push(line(std::string(start_banner()), 14, to_gui(theme.accent)));
    column.push(line(std::move(page.title), 26, to_gui(theme.fg)));
    column.push(line(std::move(page.version), 13, to_gui(theme.muted)));
    column.push(line(std::move(page.tagline), 14, to_gui(theme.muted)));
    column.push(gap());
    column.push(line(std::move(page.recent_heading), 15, to_gui(theme.accent)));
    if (page.recent.empty())
        column.push(line(std::move(page.recent_empty), 13, to_gui(theme.muted)));
    for (auto& [label, message] : page.recent)
        column.push(entry(std::move(label), std::move(message)));
    column.push(gap());
    if (!page.samples.empty()) {
        column.push(line(std::move(page.samples_heading), 15, to_gui(theme.accent)));
        for (auto& [label, message] : page.samples)
            column.push(entry(std::move(label), std::move(message)));
        column.push(gap());
    }
    column.push(line(std::move(page.notes_heading), 15, to_gui(theme.accent)));
    column.push(line(std::move(page.notes), 13, to_gui(theme.muted)));
    column.push(gap());
    const float column_width = start_column_width(page.footer);
    column.push(line(hints_kept_whole(page.footer), 12, to_gui(theme.muted)));

    gui::Element<Message> centred =
        gui::container(gui::Element<Message>(gui::container(gui::Element<Message>(column)).max_width(column_width)))
            .padding(24)
            .width(gui::Length::fill())
            .align_x(gui::Align::Center);
    gui::Element<Message> scrolling =
        gui::scrollable(centred)
            .width(gui::Length::fill())
            .height(gui::Length::fill())
            .style([fg = to_gui(theme.fg), accent = to_gui(theme.accent)](gui::ScrollableStatus status) {
                return scrollbar(fg, accent, status);
            });
    return gui::container(scrolling)
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .style(gui::ContainerStyle{.background = to_gui(theme.bg)});
}

// The vertical list of page names of a paged dialog; the shown page is tinted.
template <class Message> struct RailEntry {
    std::string label;
    bool selected = false;
    Message message;
};

template <class Message>
gui::Element<Message> settings_rail(std::vector<RailEntry<Message>> entries, gui::Color text, gui::Color selected,
                                    float width, float scale) {
    auto column =
        gui::column<Message>().width(gui::Length::fixed(width)).spacing(4 * scale).align_items(gui::Align::Start);
    for (auto& entry : entries) {
        gui::Element<Message> label = label_text(std::move(entry.label), 14 * scale, entry.selected ? selected : text);
        gui::ContainerStyle style{.border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(4.0f)}};
        if (entry.selected)
            style.background = selected.with_alpha(0.18f);
        gui::Element<Message> box = gui::container(label)
                                        .width(gui::Length::fill())
                                        .padding(gui::Padding::symmetric(6 * scale, 8 * scale))
                                        .style(style);
        column.push(gui::mouse_area(box).on_press(std::move(entry.message)).interaction(gui::CursorShape::Pointer));
    }
    return column;
}

} // namespace ui
