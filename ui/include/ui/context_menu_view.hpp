/*
 * Turns the entries of a context menu into one element that fills the window. The panel's size is
 * computed from the entries first, the rows are then built in the same order, and the size and the
 * pointer position decide where the panel goes. The row heights, paddings and text sizes here
 * repeat the figures in panel_size, so a change to one side needs the same change on the other.
 * Nothing is stored: selection and anchor come from the caller, and input leaves as messages.
 */
#pragma once

#include <ui/context_menu.hpp>
#include <ui/menu_view.hpp>

namespace ui::context_menu {

// The open context menu as an overlay over the whole window: the placed panel above a catcher whose
// press dismisses the menu.
template <class Message>
gui::Element<Message> view(const std::vector<ContextEntry<Message>>& entries, std::optional<std::size_t> selection,
                           const core::theme::Theme& theme, Point anchor, Size window, float cell_width,
                           float measured_size, float s, const std::function<Message(std::size_t)>& hover,
                           const Message& dismiss) {
    // The width was measured at measured_size; panel_size wants it for text of size 15 * s.
    const double w = menu::char_width(s, cell_width, measured_size);
    const Size size = panel_size(entries, s, w);

    auto column = gui::column<Message>().width(gui::Length::fill());
    // k counts separators too, so hover(k) reports the same index that selection and handle_key
    // use.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const auto* item = std::get_if<Item<Message>>(&entries[k]);
        if (!item) {
            column.push(menu::separator<Message>(theme, s));
            continue;
        }
        const bool enabled = item->enabled();
        const std::string* detail = item->detail();
        auto line = gui::row<Message>()
                        .align_items(gui::Align::Center)
                        .width(gui::Length::fill())
                        .height(gui::Length::fixed(24 * s));
        line.push(label_text(item->label, 15 * s, enabled ? to_gui(theme.fg) : to_gui(theme.muted).scale_alpha(0.4f)));
        line.push(gui::Element<Message>(gui::horizontal_space()));
        if (item->shortcut)
            line.push(label_text(*item->shortcut, 15 * s, to_gui(theme.muted).scale_alpha(enabled ? 1.0f : 0.4f)));
        auto body = gui::column<Message>({gui::Element<Message>(line)}).width(gui::Length::fill());
        if (detail)
            body.push(gui::container(gui::Element<Message>(label_text(*detail, 12 * s, to_gui(theme.muted))))
                          .height(gui::Length::fixed(16 * s)));
        // An empty selection equals no index, and a selection that points at a disabled entry is
        // not highlighted.
        const bool highlighted = enabled && selection == k;
        // With a detail, 24 for the label line and 16 for the detail make 40. At scale 1 a plain
        // item, a separator and a disabled item give 2 + 24 + 7 + 40 = 73, the height panel_size
        // returns.
        gui::Element<Message> row =
            gui::container(gui::Element<Message>(body))
                .width(gui::Length::fill())
                .height(gui::Length::fixed((detail ? 40 : 24) * s))
                .padding(gui::Padding::symmetric(0, 12 * s))
                .style(highlighted ? gui::ContainerStyle{.background = to_gui(theme.accent).scale_alpha(0.25f)}
                                   : gui::ContainerStyle{});
        // Only an enabled item holds a message; std::get would throw for a disabled one.
        if (enabled)
            row = gui::mouse_area(row)
                      .on_press(std::get<Enabled<Message>>(item->state).message)
                      .on_enter(hover(k))
                      .interaction(gui::CursorShape::Pointer);
        column.push(row);
    }
    // Opaque, so a press on a separator or a disabled row stops at the panel and does not dismiss
    // the menu. The padding of 1 on each side is the 2 that panel_size adds.
    gui::Element<Message> panel_element =
        gui::opaque(gui::Element<Message>(gui::container(gui::Element<Message>(column))
                                              .width(gui::Length::fixed(static_cast<float>(size.width)))
                                              .padding(1.0f)
                                              .style(panel_style(theme))));
    const Point at = placement(anchor, size, window);
    // The panel is positioned by empty space: a spacer at.y high above it and one at.x wide to its
    // left.
    auto placed = gui::column<Message>(
        {gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fixed(static_cast<float>(at.y))}),
         gui::row<Message>(
             {gui::Element<Message>(gui::Space{gui::Length::fixed(static_cast<float>(at.x)), gui::Length::shrink()}),
              panel_element})});
    gui::Element<Message> catcher =
        gui::mouse_area(gui::Element<Message>(gui::container(gui::Element<Message>(gui::space()))
                                                  .width(gui::Length::fill())
                                                  .height(gui::Length::fill())))
            .on_press(dismiss)
            .interaction(gui::CursorShape::Idle);
    return gui::Element<Message>(gui::stack<Message>({catcher, gui::Element<Message>(placed)})
                                     .width(gui::Length::fill())
                                     .height(gui::Length::fill()));
}

} // namespace ui::context_menu
