#pragma once

// The terminal manager panel beside the terminal grid: maximize, new and collapse buttons and, while
// open, the list of sessions with rename and close. Collapsed it is a 32 × s strip of the three buttons.

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/elided_text.hpp>

#include <core/theme/theme.hpp>

#include <gui/gui.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace studio::view::terminal_panel {

template <class Message> struct PanelMessages {
    std::function<Message()> maximize_toggled;
    std::function<Message()> new_terminal;
    std::function<Message()> manager_toggled;
    std::function<Message(std::size_t)> selected;
    std::function<Message(std::size_t)> closed;
    std::function<Message(std::size_t)> rename_started;
    std::function<Message(std::string)> rename_input;
    std::function<Message()> rename_submitted;
    std::function<Message()> rename_cancelled;
};

struct Rename {
    std::size_t index = 0;
    std::string text;
};

struct PanelModel {
    std::vector<std::string> names;
    // Per session, what git says of the folder its shell is in, fitted to the row; empty outside a repository.
    std::vector<std::string> git;
    std::optional<std::size_t> active;
    std::optional<Rename> rename;
    bool open = true;
    bool maximized = false;
    float row_height = 19;
    float scale = 1;
};

inline float panel_width(bool open, float scale) {
    return (open ? 184 : 32) * scale;
}

// The size of a session's git line beside its name.
inline float git_text_size(float scale) {
    return 11 * scale;
}

template <class Message>
gui::Element<Message> terminal_manager_view(const core::theme::Theme& theme, const PanelModel& model,
                                            const PanelMessages<Message>& messages) {
    const float s = model.scale;
    const gui::Color accent = ui::to_gui(theme.accent);
    auto buttons = [&]() {
        return std::vector<gui::Element<Message>>{
            ui::icon_button<Message>(model.maximized ? "▾" : "▴", messages.maximize_toggled(), accent, s),
            ui::icon_button<Message>("+", messages.new_terminal(), accent, s),
            ui::icon_button<Message>("›", messages.manager_toggled(), accent, s),
        };
    };
    gui::ContainerStyle frame;
    frame.background = ui::to_gui(theme.surface);
    frame.border = {ui::to_gui(theme.border), 1.0f, gui::Radius::all(0)};
    if (!model.open) {
        return gui::container<Message>(gui::Element<Message>(gui::column<Message>(buttons()).spacing(4).padding(4)))
            .width(gui::Length::fixed(panel_width(false, s)))
            .height(gui::Length::fill())
            .style(frame);
    }
    auto header = gui::row<Message>().spacing(2).align_items(gui::Align::Center).padding(gui::Padding{0, 6, 0, 6});
    header.push(gui::Element<Message>(gui::text("Terminals").size(12 * s).color(ui::to_gui(theme.fg))));
    header.push(gui::Element<Message>(gui::horizontal_space()));
    for (auto& button : buttons()) {
        header.push(std::move(button));
    }
    auto rows = gui::column<Message>().width(gui::Length::fill());
    // A row's close mark is set at the rows' own text size (12 × s), so the button keeps to the row's height.
    const float row_glyph_scale = 0.75f * s;
    for (std::size_t i = 0; i < model.names.size(); ++i) {
        auto row = gui::row<Message>().align_items(gui::Align::Center).padding(gui::Padding{0, 4, 0, 4});
        if (model.rename && model.rename->index == i) {
            // The field keeps to the row's height (its text is not cut at the top) and wears the theme's colours.
            const float text_height = 12 * s * 1.3f;
            const float vertical = std::max(0.0f, std::floor((model.row_height - text_height - 2) / 2));
            row.push(
                gui::text_input<Message>("", model.rename->text)
                    .id(gui::Id("studio-terminal-rename"))
                    .size(12 * s)
                    .line_height(gui::LineHeight::relative(1.3f))
                    .padding(gui::Padding{vertical, 4, vertical, 4})
                    .style([surface = ui::to_gui(theme.surface_2), accent, fg = ui::to_gui(theme.fg)](
                               gui::TextInputStatus status) { return ui::text_field(surface, accent, fg, status); })
                    .on_input([f = messages.rename_input](std::string text) { return f(std::move(text)); })
                    .on_submit(messages.rename_submitted()));
            row.push(ui::icon_button<Message>("×", messages.rename_cancelled(), accent, row_glyph_scale));
            rows.push(gui::container<Message>(gui::Element<Message>(row)).height(gui::Length::fixed(model.row_height)));
            continue;
        }
        const bool active = model.active == i;
        // A name longer than the row (a terminal renamed at length) ends in "…" and reads whole on hover.
        row.push(ui::elided_text<Message>(model.names[i], 12 * s, ui::to_gui(active ? theme.accent : theme.fg), theme));
        if (i < model.git.size() && !model.git[i].empty())
            row.push(
                gui::Element<Message>(gui::text(model.git[i]).size(git_text_size(s)).color(ui::to_gui(theme.muted))));
        row.push(ui::icon_button<Message>("×", messages.closed(i), accent, row_glyph_scale));
        gui::ContainerStyle style;
        if (active) {
            style.background = ui::to_gui(theme.accent).scale_alpha(0.18f);
        }
        gui::Element<Message> cell = gui::container<Message>(gui::Element<Message>(row))
                                         .height(gui::Length::fixed(model.row_height))
                                         .width(gui::Length::fill())
                                         .style(style);
        rows.push(gui::mouse_area<Message>(cell)
                      .on_press(messages.selected(i))
                      .on_double_click(messages.rename_started(i))
                      .interaction(gui::CursorShape::Pointer));
    }
    const gui::Color base = ui::to_gui(theme.fg);
    auto panel = gui::column<Message>(
        {gui::container<Message>(gui::Element<Message>(header))
             .height(gui::Length::fixed(30 * s))
             .width(gui::Length::fill())
             .align_y(gui::Align::Center),
         gui::scrollable<Message>(gui::Element<Message>(rows))
             .width(gui::Length::fill())
             .height(gui::Length::fill())
             .style([base, accent](gui::ScrollableStatus status) { return ui::scrollbar(base, accent, status); })});
    return gui::container<Message>(gui::Element<Message>(panel))
        .width(gui::Length::fixed(panel_width(true, s)))
        .height(gui::Length::fill())
        .style(frame);
}

} // namespace studio::view::terminal_panel
