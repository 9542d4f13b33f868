#pragma once

// The bottom dock: a header row (collapse arrow, the Build, Source Control and Search tabs, the status
// line, the machine strip) and, while expanded, the selected tab's body. It only sends the host's
// messages, made by `DockMessages`.

#include <studio/build/machine.hpp>
#include <studio/app/workbench/dock_text.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/style.hpp>

#include <core/theme/theme.hpp>

#include <gui/gui.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace studio::view::dock {

enum class Tab : std::uint8_t { Build = 0, SourceControl = 1, Search = 2 };

template <class Message> struct DockMessages {
    std::function<Message()> toggled;
    std::function<Message(Tab)> tab_selected;
    std::function<Message(build::machine::Message)> machine;
    std::function<Message(std::size_t)> diagnostic;
};

// The update notice at the end of the header: its text and what a press on it sends.
template <class Message> struct HeaderOffer {
    std::string text;
    Message pressed;
};

// What the dock shows, gathered from the studio state by the workbench view.
template <class Message> struct DockModel {
    bool expanded = false;
    Tab tab = Tab::Build;
    float body_height = 180;
    float scale = 1;
    Status status;
    const std::vector<build::Diagnostic>* diagnostics = nullptr;
    std::string_view output;
    // Changes whenever the diagnostics or the output change; the Build body's rows are built and laid out
    // again only then, not on every frame.
    std::uint64_t build_revision = 0;
    // The machine strip: its label and cells; empty when the target runs on no networked machine.
    std::string machine_label;
    std::vector<std::pair<std::string, build::machine::Message>> machine_cells;
    bool machine_busy = false;
    std::optional<gui::Element<Message>> other_body; // Source Control or Search, drawn by their owners
    std::optional<HeaderOffer<Message>> offer;       // the update notice, last in the row
    float width = 0;                                 // the dock's width (the window's); 0 when not known yet
};

// The header's measures.
inline constexpr float header_spacing = 10;
inline constexpr float header_padding = 8;
inline constexpr std::string_view dock_tab_labels[] = {"Build", "Source Control", "Search"};
// The notice is never left less than this many characters ("…" included) beside the tabs and the strip.
inline constexpr float notice_least_characters = 8;
// ... and never less than this many where the tabs need the room to show their widest one.
inline constexpr float notice_fewest_characters = 3;

// A header label's width as the text layout sets it (12 × s, one line).
float header_label_width(std::string_view text, float s);

// The machine strip's width: its label, then each cell's label with 6 of padding either side, 4 apart.
template <class Cells> float machine_strip_width(float s, std::string_view label, const Cells& cells) {
    if (cells.empty())
        return 0;
    float width = header_label_width(label, s);
    for (const auto& [text, action] : cells)
        width += 4 + header_label_width(text, s) + 12;
    return width;
}

// How the header shares its width. Where the three tabs, the machine strip and the update offer together would
// leave the notice less than a few characters, the tabs scroll sideways in the room that is left (the header
// keeps its one row of 24 × s), and the strip keeps its place with every cell whole. Only where even the widest
// tab and the fewest characters of the notice leave the offer less than its text is the offer shortened.
struct HeaderRoom {
    float tab_starts[3] = {};
    float tab_ends[3] = {};
    float tabs = 0;                   // the three tabs side by side
    std::optional<float> tabs_shown;  // set when they scroll: the width they show
    std::optional<float> offer_shown; // set when the offer is shortened: the width it shows
};

// `offer` is the update notice's text, empty when none is offered.
HeaderRoom header_room(float width, float s, float strip_width, std::string_view offer);

// Where the scrolling tabs go to show `tab` whole by the least move from their start, as a share of their range
// (0 when they do not scroll).
float tab_scroll_fraction(const HeaderRoom& room, Tab tab);

inline const char* const dock_tabs_id = "studio-dock-tabs";

// The strip's label for a target's run target.
inline std::string machine_strip_label(std::string_view run_target) {
    return run_target == "c64-ultimate" ? "C64U" : "MEGA65";
}

gui::Color status_color(const core::theme::Theme& theme, StatusColor color);

// The height one diagnostic row takes; tests and the pointer use it to find a row.
inline float diagnostic_row_height(float scale) {
    return 20 * scale;
}
inline constexpr float body_padding_top = 4;
inline constexpr float body_row_spacing = 1;

template <class Message>
gui::Element<Message> dock_tab(const core::theme::Theme& theme, std::string label, Tab tab, Tab selected, float s,
                               Message message) {
    const bool active = tab == selected;
    gui::ContainerStyle style;
    if (active) {
        style.background = ui::to_gui(theme.surface_2);
        style.border.radius = gui::Radius::all(4);
    }
    gui::Element<Message> chip = gui::container<Message>(gui::text(std::move(label))
                                                             .size(12 * s)
                                                             .line_height(gui::LineHeight::relative(1.3f))
                                                             .color(ui::to_gui(active ? theme.accent : theme.muted)))
                                     .padding(gui::Padding{1, 8, 1, 8})
                                     .style(style);
    return gui::mouse_area<Message>(chip).on_press(std::move(message)).interaction(gui::CursorShape::Pointer);
}

// Everything the Build body's rows are drawn from.
struct BuildRowsKey {
    std::uint64_t revision = 0;
    const std::vector<build::Diagnostic>* diagnostics = nullptr;
    std::size_t diagnostic_count = 0;
    const char* output = nullptr;
    std::size_t output_size = 0;
    float scale = 1;
    core::theme::Color error;
    core::theme::Color warning;
    core::theme::Color cut;
    core::theme::Color output_color;
    bool operator==(const BuildRowsKey&) const = default;
};

template <class Message>
gui::Element<Message> build_rows(const BuildRowsKey& key, std::string_view output,
                                 const std::function<Message(std::size_t)>& pressed) {
    const float s = key.scale;
    auto rows = gui::column<Message>().spacing(body_row_spacing).padding(gui::Padding{body_padding_top, 8, 4, 8});
    if (key.diagnostics) {
        for (std::size_t i = 0; i < key.diagnostic_count; ++i) {
            const build::Diagnostic& d = (*key.diagnostics)[i];
            const gui::Color color = ui::to_gui(d.severity == build::Severity::Error ? key.error : key.warning);
            gui::Element<Message> row = gui::container<Message>(gui::text(diagnostic_text(d))
                                                                    .size(12 * s)
                                                                    .line_height(gui::LineHeight::relative(1.3f))
                                                                    .color(color)
                                                                    .wrapping(gui::Wrapping::None)
                                                                    .elide())
                                            .height(gui::Length::fixed(diagnostic_row_height(s)))
                                            .width(gui::Length::fill())
                                            .align_y(gui::Align::Center);
            rows.push(gui::mouse_area<Message>(row).on_press(pressed(i)).interaction(gui::CursorShape::Pointer));
        }
    }
    const OutputTail tail = output_tail(output);
    if (tail.cut) {
        rows.push(gui::Element<Message>(
            gui::text(*tail.cut).size(12 * s).color(ui::to_gui(key.cut)).wrapping(gui::Wrapping::WordOrGlyph)));
    }
    // A line with no space in it breaks anywhere rather than running past the pane.
    if (!tail.text.empty()) {
        rows.push(gui::Element<Message>(gui::text(std::string(tail.text))
                                            .size(12 * s)
                                            .color(ui::to_gui(key.output_color))
                                            .wrapping(gui::Wrapping::WordOrGlyph)));
    }
    return rows.width(gui::Length::fill());
}

// The diagnostics and the tool's output scroll together. A build's rows are built once: frames in between
// reuse them, so a thousand diagnostics cost a frame no more than a few.
template <class Message>
gui::Element<Message> build_body(const core::theme::Theme& theme, const DockModel<Message>& model,
                                 const DockMessages<Message>& messages) {
    BuildRowsKey key;
    key.revision = model.build_revision;
    key.diagnostics = model.diagnostics;
    key.diagnostic_count = model.diagnostics ? model.diagnostics->size() : 0;
    key.output = model.output.data();
    key.output_size = model.output.size();
    key.scale = model.scale;
    key.error = theme.danger;
    key.warning = theme.accent_3;
    key.cut = theme.attention;
    key.output_color = theme.muted;
    gui::Element<Message> rows =
        gui::lazy<Message>(key, [output = model.output, pressed = messages.diagnostic](const BuildRowsKey& k) {
            return build_rows<Message>(k, output, pressed);
        });
    const gui::Color base = ui::to_gui(theme.fg);
    const gui::Color drag = ui::to_gui(theme.accent);
    return gui::scrollable<Message>(std::move(rows))
        .id(gui::Id("studio-build-output"))
        .scrollbar_width(6)
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .style([base, drag](gui::ScrollableStatus status) { return ui::scrollbar(base, drag, status); });
}

template <class Message>
gui::Element<Message> output_pane_view(const core::theme::Theme& theme, DockModel<Message> model,
                                       const DockMessages<Message>& messages) {
    const float s = model.scale;
    auto text = [&](std::string content, gui::Color color) {
        return gui::text(std::move(content)).size(12 * s).line_height(gui::LineHeight::relative(1.3f)).color(color);
    };
    auto header = gui::row<Message>().spacing(header_spacing).align_items(gui::Align::Center);
    header.push(gui::mouse_area<Message>(gui::Element<Message>(text(model.expanded ? "▾" : "▸", ui::to_gui(theme.fg))))
                    .on_press(messages.toggled())
                    .interaction(gui::CursorShape::Pointer));
    auto tabs = gui::row<Message>().spacing(header_spacing).align_items(gui::Align::Center);
    for (std::size_t i = 0; i < std::size(dock_tab_labels); ++i) {
        const auto tab = static_cast<Tab>(i);
        tabs.push(
            dock_tab<Message>(theme, std::string(dock_tab_labels[i]), tab, model.tab, s, messages.tab_selected(tab)));
    }
    const HeaderRoom room =
        header_room(model.width, s, machine_strip_width(s, model.machine_label, model.machine_cells),
                    model.offer ? std::string_view(model.offer->text) : std::string_view());
    if (room.tabs_shown) {
        // The wheel over them scrolls them sideways; a chosen tab is brought into sight by the studio.
        header.push(gui::scrollable<Message>(gui::Element<Message>(tabs))
                        .id(gui::Id(dock_tabs_id))
                        .direction(gui::ScrollDirection::Horizontal)
                        .scrollbar_width(0)
                        .width(gui::Length::fixed(*room.tabs_shown))
                        .height(gui::Length::shrink()));
    } else {
        header.push(gui::Element<Message>(tabs));
    }
    // The notice takes the room the tabs, the machine strip and the update offer leave (it is laid out after
    // them), elided with "…" and whole on hover: a long one never moves the strip.
    gui::Element<Message> notice(
        text(model.status.text, status_color(theme, model.status.color)).elide().width(gui::Length::fill()));
    if (!model.status.text.empty())
        notice = ui::tooltip<Message>(std::move(notice), model.status.text, theme, gui::Placement::Top);
    header.push(
        gui::mouse_area<Message>(
            gui::container<Message>(std::move(notice)).width(gui::Length::fill()).id(gui::Id("studio-dock-status")))
            .on_press(messages.toggled()));
    if (!model.machine_cells.empty()) {
        auto strip = gui::row<Message>().spacing(4).align_items(gui::Align::Center);
        strip.push(
            gui::Element<Message>(text(model.machine_label, ui::to_gui(theme.muted)).wrapping(gui::Wrapping::None)));
        const gui::Color cell_color = ui::to_gui(model.machine_busy ? theme.muted : theme.accent);
        for (auto& [label, action] : model.machine_cells) {
            gui::Element<Message> cell =
                gui::container<Message>(gui::Element<Message>(text(label, cell_color).wrapping(gui::Wrapping::None)))
                    .padding(gui::Padding{1, 6, 1, 6});
            strip.push(gui::mouse_area<Message>(cell)
                           .on_press(messages.machine(action))
                           .interaction(gui::CursorShape::Pointer));
        }
        header.push(gui::Element<Message>(strip));
    }
    if (model.offer) {
        const gui::Color ok = status_color(theme, StatusColor::Ok);
        gui::Element<Message> offer(text(model.offer->text, ok).wrapping(gui::Wrapping::None));
        if (room.offer_shown) {
            offer = ui::tooltip<Message>(
                gui::Element<Message>(text(model.offer->text, ok).elide().width(gui::Length::fixed(*room.offer_shown))),
                model.offer->text, theme, gui::Placement::Top);
        }
        header.push(gui::mouse_area<Message>(std::move(offer))
                        .on_press(model.offer->pressed)
                        .interaction(gui::CursorShape::Pointer));
    }
    auto column = gui::column<Message>().width(gui::Length::fill());
    column.push(gui::container<Message>(gui::Element<Message>(header))
                    .height(gui::Length::fixed(24 * s))
                    .padding(gui::Padding{0, 8, 0, 8})
                    .width(gui::Length::fill())
                    .align_y(gui::Align::Center)
                    .style(gui::ContainerStyle{.background = ui::to_gui(theme.surface)}));
    if (model.expanded) {
        gui::Element<Message> body = model.tab == Tab::Build || !model.other_body ? build_body(theme, model, messages)
                                                                                  : std::move(*model.other_body);
        column.push(gui::container<Message>(std::move(body))
                        .height(gui::Length::fixed(model.body_height))
                        .width(gui::Length::fill())
                        .style(gui::ContainerStyle{.background = ui::to_gui(theme.bg)}));
    }
    return column;
}

} // namespace studio::view::dock
