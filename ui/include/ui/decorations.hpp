#pragma once

#include <ui/controls.hpp>

#include <gui/gui.hpp>

#include <algorithm>
#include <functional>

// Small builders around the editor's tab strip and split panes.
namespace ui {

// White on a dark base, black on a light one.
gui::Color contrast_for(gui::Color base);
// Each of red, green and blue moved a fraction of the way toward another colour.
gui::Color mix_toward(gui::Color from, gui::Color to, float fraction);
// Top-left corner of the 150 × 26 drag ghost: below-right of the pointer, kept inside the window.
QPointF drag_ghost_position(float x, float y, float window_width, float window_height);

template <class Message> gui::Element<Message> dot(gui::Color colour) {
    return gui::container(gui::Element<Message>(gui::space()))
        .width(gui::Length::fixed(8))
        .height(gui::Length::fixed(8))
        .style(gui::ContainerStyle{.background = colour,
                                   .border = gui::Border{gui::Color::transparent(), 0, gui::Radius::all(4)}});
}

template <class Message>
gui::Element<Message> drag_ghost(std::string label, gui::Color tint, gui::Color base, const gui::Font& font, float x,
                                 float y, float window_width, float window_height) {
    const gui::Color background =
        mix_toward(mix_toward(base, tint, 0.18f), contrast_for(base), 0.18f).with_alpha(0.95f);
    auto content =
        gui::row<Message>({dot<Message>(tint), gui::Element<Message>(gui::text(std::move(label))
                                                                         .font(font)
                                                                         .size(16)
                                                                         .line_height(gui::LineHeight::relative(1.3f))
                                                                         .color(tint))})
            .spacing(6)
            .align_items(gui::Align::Center);
    gui::Element<Message> chip =
        gui::container(gui::Element<Message>(content))
            .width(gui::Length::fixed(150))
            .height(gui::Length::fixed(26))
            .padding(gui::Padding::symmetric(2, 8))
            .clip()
            .style(gui::ContainerStyle{
                .text_color = tint, .background = background, .border = gui::Border{tint, 1, gui::Radius::all(4)}});
    const QPointF at = drag_ghost_position(x, y, window_width, window_height);
    return gui::column<Message>(
               {gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fixed(static_cast<float>(at.y()))}),
                gui::row<Message>({gui::Element<Message>(gui::Space{gui::Length::fixed(static_cast<float>(at.x())),
                                                                    gui::Length::shrink()}),
                                   chip})})
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

// The bar between split panes: orientation 0 lies between panes stacked top and bottom.
template <class Message> gui::Element<Message> pane_divider(int orientation, gui::Color colour) {
    const bool horizontal = orientation == 0;
    return gui::container(gui::Element<Message>(gui::space()))
        .width(horizontal ? gui::Length::fill() : gui::Length::fixed(4))
        .height(horizontal ? gui::Length::fixed(4) : gui::Length::fill())
        .style(gui::ContainerStyle{.background = colour});
}

template <class Message> gui::Element<Message> tab_underline(bool shown, gui::Color colour) {
    gui::Element<Message> bar =
        gui::container(gui::Element<Message>(gui::space()))
            .width(gui::Length::fill())
            .height(gui::Length::fixed(2))
            .style(gui::ContainerStyle{.background = shown ? colour : gui::Color::transparent()});
    return gui::container(bar).width(gui::Length::fill()).height(gui::Length::fill()).align_y(gui::Align::End);
}

// Hover zones at both ends of the tab strip that scroll it while the pointer rests there.
template <class Message>
gui::Element<Message> strip_edge_zones(const std::function<Message(float step, bool inside)>& on_edge, float height) {
    auto zone = [&](float step) {
        return gui::Element<Message>(
            gui::mouse_area(gui::Element<Message>(gui::Space{gui::Length::fixed(36), gui::Length::fixed(height)}))
                .on_enter(on_edge(step, true))
                .on_exit(on_edge(step, false)));
    };
    return gui::row<Message>({zone(-32), gui::Element<Message>(gui::horizontal_space()), zone(32)})
        .width(gui::Length::fill());
}

// Colour choices with an "Auto" choice first; the chosen one carries a tick.
template <class Message>
gui::Element<Message> color_swatches(const std::vector<gui::Color>& palette, std::optional<std::size_t> chosen,
                                     gui::Color auto_color, bool compact,
                                     const std::function<Message(std::optional<std::size_t>)>& on_choose, float scale) {
    const float size = 16 * scale;
    auto swatch = [&](std::string label, gui::Color colour, std::optional<std::size_t> index) {
        return gui::Element<Message>(accent_button<Message>(std::move(label), colour, scale)
                                         .padding(gui::Padding::symmetric(0.25f * size, 0.625f * size))
                                         .on_press(on_choose(index)));
    };
    auto row = gui::row<Message>().spacing(compact ? 3 : 6);
    row.push(swatch(chosen ? "Auto" : "Auto \u221A", auto_color, std::nullopt));
    for (std::size_t i = 0; i < palette.size(); ++i)
        row.push(swatch(chosen == i ? "\u25CF\u221A" : "\u25CF", palette[i], i));
    return row;
}

// A popup at a point over the whole area, moved back by its own size as far as it must be to show whole there,
// dismissed by a press outside it.
template <class Message>
gui::Element<Message> anchored_popup(gui::Element<Message> content, Message dismiss, float x, float y) {
    gui::Element<Message> catcher =
        gui::mouse_area(gui::Element<Message>(gui::container(gui::Element<Message>(gui::space()))
                                                  .width(gui::Length::fill())
                                                  .height(gui::Length::fill())))
            .on_press(std::move(dismiss));
    gui::Element<Message> held =
        gui::opaque(gui::Element<Message>(gui::mouse_area(std::move(content)).interaction(gui::CursorShape::Idle)));
    return gui::stack<Message>({catcher, gui::pinned<Message>(std::move(held), QPointF(x, y))})
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

} // namespace ui
