#pragma once

// The workbench's composition: the menu bar with the title line, the sidebar and the editor area, the
// terminal band with its manager panel, the bottom dock, and the modal layers on top. The host (the
// studio's view) gathers the parts from its state into a `WorkbenchModel`; this places them with the
// sizes of the workbench geometry, so the bands drawn are the bands the hit tests and the editor use.

#include <studio/app/workbench/divider.hpp>
#include <studio/menus/chord_labels.hpp>
#include <studio/app/workbench/dock_view.hpp>
#include <studio/app/workbench/terminal_panel.hpp>

#include <ui/menu.hpp>
#include <ui/menu_view.hpp>

#include <gui/gui.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace studio::view::workbench {

// "No project · Ctrl+Shift+Alt+O", or "{project} · {target} → {toolchain}".
struct TitleParts {
    std::string project;
    std::string target;
    std::string toolchain;
};
std::string title_text(const std::optional<TitleParts>& parts);

// The width a one-line text of the default face takes at a size.
float text_width(std::string_view text, float size);
// The longest start of the title that fits the room, with "…" after it; the whole title when it fits.
std::string fitted_title(const std::string& title, float size, float room);

template <class Message> struct MenuModel {
    std::vector<ui::menu::Menu<Message>> menus;
    ui::menu::MenuBarState state;
    std::function<Message(std::optional<std::size_t>)> open;
    std::function<Message(std::size_t)> hover_title;
    std::function<Message(std::size_t)> hover_item;
    // The window's height, which an open menu's list keeps inside.
    double window_height = 0;
};

template <class Message> struct TerminalArea {
    std::optional<gui::Element<Message>> grid; // none: no active session
    Message new_terminal;
    terminal_panel::PanelModel panel;
    terminal_panel::PanelMessages<Message> panel_messages;
    std::uint64_t tool_rows = 12;
    float row_height = 19;
};

template <class Message> struct WorkbenchModel {
    float scale = 1;
    float cell_width = 9;
    float text_size = 15;
    float window_width = 0; // 0: not known, the title line is never shortened
    std::string title;
    MenuModel<Message> menu;
    gui::Element<Message> editor_area = gui::Element<Message>(gui::space());
    std::optional<gui::Element<Message>> sidebar; // present only while the sidebar is shown
    std::function<Message(geometry::Divider)> divider_pressed;
    std::function<Message(geometry::Divider)> divider_double_clicked;
    std::optional<TerminalArea<Message>> terminal;
    std::optional<dock::DockModel<Message>> dock; // present while the bottom area is shown
    dock::DockMessages<Message> dock_messages;
    std::vector<gui::Element<Message>> layers; // modal layers, bottom to top; the open menu goes above all
};

inline constexpr float divider_size = 6;

// A 6-pixel strip in the surface colour around a 2-pixel line in the border colour; pressed it starts a drag,
// double-clicked it resets the divider.
template <class Message>
gui::Element<Message> divider_strip(const core::theme::Theme& theme, geometry::Divider divider, bool vertical,
                                    const std::function<Message(geometry::Divider)>& pressed,
                                    const std::function<Message(geometry::Divider)>& double_clicked) {
    gui::Element<Message> line = gui::container<Message>(gui::Element<Message>(gui::space()))
                                     .width(vertical ? gui::Length::fixed(2) : gui::Length::fill())
                                     .height(vertical ? gui::Length::fill() : gui::Length::fixed(2))
                                     .style(gui::ContainerStyle{.background = ui::to_gui(theme.border)});
    gui::Element<Message> strip = gui::container<Message>(std::move(line))
                                      .width(vertical ? gui::Length::fixed(divider_size) : gui::Length::fill())
                                      .height(vertical ? gui::Length::fill() : gui::Length::fixed(divider_size))
                                      .padding(vertical ? gui::Padding{0, 2, 0, 2} : gui::Padding{2, 0, 2, 0})
                                      .style(gui::ContainerStyle{.background = ui::to_gui(theme.surface)});
    if (!pressed) {
        return strip;
    }
    auto area = gui::mouse_area<Message>(strip).on_press(pressed(divider));
    if (double_clicked) {
        area.on_double_click(double_clicked(divider));
    }
    return area.interaction(vertical ? gui::CursorShape::ResizeHorizontal : gui::CursorShape::ResizeVertical);
}

template <class Message>
gui::Element<Message> terminal_area(const core::theme::Theme& theme, TerminalArea<Message> area, float s) {
    gui::Element<Message> grid = gui::Element<Message>(gui::space());
    if (area.grid) {
        grid = std::move(*area.grid);
    } else {
        auto empty =
            gui::column<Message>(
                {gui::Element<Message>(gui::text("No terminal sessions").size(14 * s).color(ui::to_gui(theme.muted))),
                 gui::Element<Message>(gui::text("+ New Terminal").size(12 * s).color(ui::to_gui(theme.accent)))})
                .spacing(6)
                .padding(8);
        grid = gui::container<Message>(gui::mouse_area<Message>(gui::Element<Message>(empty))
                                           .on_press(area.new_terminal)
                                           .interaction(gui::CursorShape::Pointer))
                   .width(gui::Length::fill())
                   .height(gui::Length::fill())
                   .center();
    }
    auto row = gui::row<Message>(
        {gui::container<Message>(std::move(grid)).width(gui::Length::fill()).height(gui::Length::fill()),
         terminal_panel::terminal_manager_view<Message>(theme, area.panel, area.panel_messages)});
    return gui::container<Message>(gui::Element<Message>(row))
        .height(gui::Length::fixed(area.row_height * static_cast<float>(area.tool_rows) + 16))
        .width(gui::Length::fill())
        .padding(8)
        .style(gui::ContainerStyle{.background = ui::to_gui(theme.bg)});
}

template <class Message> gui::Element<Message> view(const core::theme::Theme& theme, WorkbenchModel<Message> model) {
    const float s = model.scale;
    std::string title_line = std::move(model.title);
    float fit = 1.0f;
    if (model.window_width > 0) {
        // What the menu titles take of the bar: its padding, each title cell and the spacing after it. Titles
        // wider than the window are drawn smaller until they fit (every size of the bar is in proportion).
        float titles = 14 * s;
        for (const auto& menu : model.menu.menus)
            titles += 2 * s + 18 * s + text_width(menu.mark ? *menu.mark + " " + menu.title : menu.title, 15 * s);
        if (titles > model.window_width)
            fit = 0.98f * model.window_width / titles; // text does not shrink quite in proportion
        // What they leave, less the spacing around the flexible space and the title line's own padding.
        const float room = model.window_width - titles * fit - 16;
        title_line = fitted_title(title_line, 12 * s, std::max(room, 0.0f));
    }
    gui::Element<Message> title =
        gui::container<Message>(
            gui::text(std::move(title_line)).size(12 * s).wrapping(gui::Wrapping::None).color(ui::to_gui(theme.muted)))
            .height(gui::Length::fixed(26 * s))
            .padding(gui::Padding{0, 8, 0, 8})
            .align_y(gui::Align::Center);
    auto column = gui::column<Message>().width(gui::Length::fill()).height(gui::Length::fill());
    column.push(ui::menu::bar<Message>(model.menu.menus, model.menu.state, theme, std::move(title), s, model.menu.open,
                                       model.menu.hover_title, fit));
    gui::Element<Message> editor =
        gui::container<Message>(std::move(model.editor_area)).width(gui::Length::fill()).height(gui::Length::fill());
    if (model.sidebar) {
        column.push(gui::row<Message>({std::move(*model.sidebar),
                                       divider_strip<Message>(theme, geometry::Divider::Sidebar, true,
                                                              model.divider_pressed, model.divider_double_clicked),
                                       std::move(editor)})
                        .width(gui::Length::fill())
                        .height(gui::Length::fill()));
    } else {
        column.push(std::move(editor));
    }
    if (model.terminal) {
        column.push(divider_strip<Message>(theme, geometry::Divider::Terminal, false, model.divider_pressed,
                                           model.divider_double_clicked));
        column.push(terminal_area<Message>(theme, std::move(*model.terminal), s));
    }
    if (model.dock) {
        if (model.dock->expanded) {
            column.push(divider_strip<Message>(theme, geometry::Divider::Output, false, model.divider_pressed,
                                               model.divider_double_clicked));
        }
        column.push(dock::output_pane_view<Message>(theme, std::move(*model.dock), model.dock_messages));
    }
    gui::ContainerStyle base;
    base.background = ui::to_gui(theme.bg);
    base.text_color = ui::to_gui(theme.fg);
    auto layers = gui::stack<Message>({gui::container<Message>(gui::Element<Message>(column))
                                           .width(gui::Length::fill())
                                           .height(gui::Length::fill())
                                           .style(base)})
                      .width(gui::Length::fill())
                      .height(gui::Length::fill());
    for (auto& layer : model.layers) {
        layers.push(std::move(layer));
    }
    if (auto dropdown =
            ui::menu::dropdown<Message>(model.menu.menus, model.menu.state, theme, model.cell_width, model.text_size, s,
                                        model.menu.window_height, model.menu.open, model.menu.hover_item)) {
        layers.push(std::move(*dropdown));
    }
    return layers;
}

} // namespace studio::view::workbench
