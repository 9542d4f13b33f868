/*
 * Builds the settings dialog from the editor's current state. settings_overlay puts a rail, one of
 * two pages and a footer into the dialog frame. The General page turns each row of the settings
 * schema into a label and a control; the other lists the tab groups. Nothing is changed while
 * drawing: buttons, swatches, dropdowns and switches carry messages, and the next drawing reads
 * the state those messages led to. Most sizes are multiplied by `s`, the interface scale taken
 * from the editor's font size.
 */
#include <editor/render/settings_dialog.hpp>

#include <editor/render/dialog_frame.hpp>
#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/decorations.hpp>
#include <ui/help.hpp>
#include <ui/pick_list.hpp>
#include <ui/start_page.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace editor::render {

namespace {

using app::Message;
namespace msg = app::msg;

Element settings_text(std::string text, float size, gui::Color color) {
    return gui::text(std::move(text)).font(gui::Font{}).size(size).color(color);
}

Element row_header(const settings::SettingRow& row, const core::theme::Theme& theme, float s) {
    auto header = gui::row<Message>().spacing(6 * s).align_items(gui::Align::Center);
    header.push(settings_text(row.label, 14 * s, ui::to_gui(theme.fg)));
    if (row.help)
        header.push(ui::help<Message>(*row.help, theme, s));
    return header;
}

// Chooses a widget by the type the row's control variant holds. The last branch takes whatever is
// not one of the three named types and needs `value` and `make`, so a new kind of control wants
// its own branch before it.
Element row_control(const settings::SettingRow& row, const core::theme::Theme& theme, float s) {
    const gui::Color accent = ui::to_gui(theme.accent);
    const gui::Color muted = ui::to_gui(theme.muted);
    return std::visit(
        [&](const auto& control) -> Element {
            using C = std::decay_t<decltype(control)>;
            if constexpr (std::is_same_v<C, settings::control::Stepper>) {
                auto line = gui::row<Message>().spacing(12 * s).align_items(gui::Align::Center);
                line.push(settings_text(control.value, 14 * s, ui::to_gui(theme.accent_2)));
                for (const auto& action : control.actions)
                    line.push(ui::accent_button<Message>(action.label, accent, s).on_press(action.message));
                return line;
            } else if constexpr (std::is_same_v<C, settings::control::Segmented>) {
                auto line = gui::row<Message>().spacing(12 * s);
                // The selected choice is told apart by colour alone; pressing it again sends its
                // message like the others.
                for (const auto& choice : control.choices)
                    line.push(ui::accent_button<Message>(choice.label, choice.selected ? accent : muted, s)
                                  .on_press(choice.message));
                return line;
            } else if constexpr (std::is_same_v<C, settings::control::Dropdown>) {
                std::vector<std::string> labels;
                std::optional<std::string> current;
                for (const auto& choice : control.choices) {
                    labels.push_back(choice.label);
                    // Should several choices be marked as selected, the first one is shown.
                    if (choice.selected && !current)
                        current = choice.label;
                }
                auto choices = control.choices;
                return ui::dropdown<Message>(theme, labels, current, s, [choices](const std::string& label) {
                    // The dropdown hands back a label, which is matched against the choices to
                    // find its message. The result is used unchecked because the labels offered
                    // come from this same list. Labels should be unique: of two equal ones, the
                    // first choice's message is sent for both.
                    auto found = std::ranges::find(choices, label, &settings::SettingChoice::label);
                    return found->message;
                });
            } else {
                // The message for the opposite state is made now, while drawing, so a press only
                // has to send it.
                return toggle_switch(control.value, 14 * s * 1.2f,
                                     settings_toggler(accent, muted, ui::to_gui(theme.surface_2)),
                                     control.make(!control.value));
            }
        },
        row.control);
}

} // namespace

TogglerStyle settings_toggler(gui::Color on, gui::Color off, gui::Color edge) {
    return [on, off, edge](ToggleStatus status) {
        const gui::Color c = status.on ? on : off;
        return ToggleAppearance{c.with_alpha(status.hovered ? 0.25f : 0.12f), c, c, edge, 0.15f};
    };
}

// Builds a switch out of a button with a square knob inside. The track is twice as wide as it is
// high, and the knob's place shows the state.
Element toggle_switch(bool on, float height, const TogglerStyle& style, Message on_toggle) {
    // The knob and the padding use the look without hover, so the geometry stays still under the
    // pointer; the button's style below asks again for the track.
    const ToggleAppearance resting = style({on, false});
    const float padding = resting.knob_padding * height;
    // With height 20 and a padding share of 0.15, the padding is 3 and the knob 14. The floor of 1
    // keeps a very small switch from getting a negative knob.
    const float knob = std::max(height - 2 * padding, 1.0f);
    Element knob_box =
        gui::container<Message>(Element(gui::space()))
            .width(gui::Length::fixed(knob))
            .height(gui::Length::fixed(knob))
            .style(gui::ContainerStyle{.background = resting.knob,
                                       .border = gui::Border{resting.knob_border, 1.0f, gui::Radius::all(0)}});
    auto track = gui::row<Message>().width(gui::Length::fill()).height(gui::Length::fill());
    // The spacer takes all the free width and pushes the knob to the far end; without it the knob
    // rests at the start, which means off.
    if (on)
        track.push(Element(gui::horizontal_space()));
    track.push(std::move(knob_box));
    return gui::button<Message>(Element(std::move(track)))
        .padding(padding)
        .width(gui::Length::fixed(2 * height))
        .height(gui::Length::fixed(height))
        .style([style, on](gui::ButtonStatus status) {
            const ToggleAppearance look =
                style({on, status == gui::ButtonStatus::Hovered || status == gui::ButtonStatus::Pressed});
            return gui::ButtonStyle{.background = look.track,
                                    .text_color = look.knob,
                                    .border = gui::Border{look.track_border, 1.0f, gui::Radius::all(0)}};
        })
        .on_press(std::move(on_toggle));
}

// Sets the label beside its control from a width of 370 × s, and above it when there is less room.
// At s = 1.5 the change comes at 555. The fixed label column lines up the controls of neighbouring
// rows.
Element settings_row(const settings::SettingRow& row, const core::theme::Theme& theme, float s, float width) {
    Element header = row_header(row, theme, s);
    Element control = row_control(row, theme, s);
    if (width >= 370 * s)
        return gui::row<Message>(
                   {gui::container<Message>(std::move(header)).width(gui::Length::fixed(110 * s)), std::move(control)})
            .spacing(12 * s)
            .align_items(gui::Align::Center)
            .width(gui::Length::fill());
    return gui::column<Message>({std::move(header), std::move(control)}).spacing(6 * s).width(gui::Length::fill());
}

// Lists each tab group with its name, size, collapse button and colour swatches. Without groups
// there is just a hint, so Ungroup All never appears with nothing to undo.
Element settings_tab_groups_page(const app::EditorApp& editor) {
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    const auto& groups = editor.tabs.groups();
    if (groups.empty())
        return settings_text("No tab groups yet. Drag one tab onto another, or use Tabs \u25B8 Group with Next Tab.",
                             13 * s, ui::to_gui(t.muted));
    std::vector<gui::Color> palette;
    for (const auto& colour : t.group_colors)
        palette.push_back(ui::to_gui(colour));
    auto column = gui::column<Message>().spacing(16).width(gui::Length::fill());
    const auto& entries = editor.tabs.entries();
    for (const auto& group : groups) {
        std::optional<std::size_t> first;
        std::size_t last = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].group == group.id) {
                // value_or keeps the index found first, while `last` moves on with each match.
                first = first.value_or(i);
                last = i;
            }
        // Measures the span from first to last member, which equals the number of tabs only while
        // a group's tabs stand next to each other: indices 2, 3 and 4 give 4 - 2 + 1 = 3. A group
        // with no tabs shows 0.
        const std::size_t count = first ? last - *first + 1 : 0;
        // The slot wraps around the palette, so one saved under a theme with more colours still
        // finds one: slot 9 of 8 colours is 1. An empty palette would make the modulo divide by
        // zero, hence the fallback.
        const gui::Color colour = palette.empty() ? ui::to_gui(t.fg) : palette[group.color_slot % palette.size()];
        const std::uint64_t id = group.id;
        auto heading = gui::row<Message>().spacing(10).align_items(gui::Align::Center);
        heading.push(settings_text(fmt::format("{} \u00B7 {}", group.name, count), 14 * s, colour));
        heading.push(ui::accent_button<Message>(group.collapsed ? "Expand" : "Collapse", ui::to_gui(t.accent), s)
                         .on_press(Message(msg::ToggleGroupCollapsed{id})));
        // Choosing no slot sends an empty colour instead of an index. The closure holds the
        // group's id, not a reference to the group, as it is called after this loop has moved on.
        std::function<Message(std::optional<std::size_t>)> choose = [id](std::optional<std::size_t> slot) {
            return Message(msg::ApplyColor{app::StripTarget{app::TargetKind::Group, id},
                                           slot ? std::optional<std::uint64_t>(*slot) : std::nullopt});
        };
        std::optional<std::size_t> chosen;
        // Wrapped the same way as the heading's colour, so the marked swatch and the heading
        // agree.
        if (!palette.empty())
            chosen = static_cast<std::size_t>(group.color_slot % palette.size());
        Element swatches = ui::color_swatches<Message>(palette, chosen, ui::to_gui(t.accent), false, choose, s);
        column.push(gui::column<Message>({Element(std::move(heading)), std::move(swatches)}).spacing(8));
    }
    column.push(
        ui::accent_button<Message>("Ungroup All", ui::to_gui(t.danger), s).on_press(Message(msg::UngroupAll{})));
    return column;
}

// Assembles the open dialog: the page shown follows editor.settings_page, and the same test marks
// the rail entry and picks the title, so the three cannot disagree.
Element settings_overlay(const app::EditorApp& editor) {
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    const auto size = dialog_size(editor);
    const bool groups_page = editor.settings_page == settings::SettingsPage::TabGroups;
    std::vector<ui::RailEntry<Message>> entries{{"General", !groups_page, Message(msg::SettingsPage{0})},
                                                {"Tab Groups", groups_page, Message(msg::SettingsPage{1})}};
    Element rail = ui::settings_rail<Message>(std::move(entries), ui::to_gui(t.fg), ui::to_gui(t.accent), size.rail, s);
    Element page = [&]() -> Element {
        if (groups_page)
            return settings_tab_groups_page(editor);
        // The width left beside the rail decides how settings_row lays out a row. The floor of 1
        // keeps it positive in a very narrow window, where rows are simply stacked.
        const float width = std::max(size.width - size.rail - 52, 1.0f);
        auto rows = gui::column<Message>().spacing(12 * s).width(gui::Length::fill());
        for (const auto& row : editor.settings_schema())
            rows.push(settings_row(row, t, s, width));
        return rows;
    }();
    Element content =
        gui::column<Message>(
            {settings_text(groups_page ? "Tab Groups" : "General", 18 * s, ui::to_gui(t.accent)),
             settings_text("Previewed as you change it, and put back by Dismiss.", 12 * s, ui::to_gui(t.muted)),
             std::move(page)})
            .spacing(16)
            .width(gui::Length::fill());
    // The footer is the same on both pages, since Save and Dismiss act on the dialog as a whole.
    Element footer =
        gui::row<Message>(
            {Element(
                 ui::accent_button<Message>("Save", ui::to_gui(t.accent), s).on_press(Message(msg::SaveSettings{}))),
             Element(ui::accent_button<Message>("Dismiss (Esc)", ui::to_gui(t.muted), s)
                         .on_press(Message(msg::DismissSettings{})))})
            .spacing(8);
    return dialog_frame(editor, std::move(rail), std::move(content), std::move(footer), "editor-settings-content");
}

} // namespace editor::render
