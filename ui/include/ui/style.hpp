#pragma once

#include <core/theme/theme.hpp>
#include <ui/color.hpp>

#include <gui/gui.hpp>

#include <string>

// Styles shared by the menus, context menus and dialogs of every tool.
namespace ui {

// Every text of the shared components has a line height of 1.3 times its size.
inline gui::Text label_text(std::string content, float size, gui::Color color) {
    return gui::text(std::move(content)).size(size).line_height(gui::LineHeight::relative(1.3f)).color(color);
}

// The panel of a dropdown or context menu: surface background, a 1-pixel accent border, radius 2.
inline gui::ContainerStyle panel_style(const core::theme::Theme& theme) {
    return gui::ContainerStyle{.background = to_gui(theme.surface),
                               .border = gui::Border{to_gui(theme.accent), 1.0f, gui::Radius::all(2.0f)}};
}

} // namespace ui
