/*
 * Builds the panel section for the editor's open comparison: a header with the file count and two
 * buttons, the baseline label, then a scrolling list of the files that differ. It reads everything
 * from the app state and changes none of it. Clicks become comparison messages wrapped for the
 * editor, so their effect shows when the section is built again. Row drawing and list sizing share
 * one height function, which keeps the scroll area cut at whole rows.
 */
#include <studio/app/source_control/comparison_section.hpp>

#include <studio/app/workbench/workbench.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>

#include <core/path_components.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace studio::app::source_control {

namespace {

using Element = gui::Element<Message>;

// The list shows this many rows before it scrolls, so the git lists below keep their room.
constexpr std::size_t rows_before_scrolling = 8;

// Wraps twice, first as an editor message and then as a studio message, because the elements here
// emit the studio's Message type.
Message to_editor(editor::app::CompareMessage message) {
    return msg::Editor{editor::app::msg::Comparison{std::move(message)}};
}

Element section_button(const core::theme::Theme& theme, float t, std::string_view id, std::string glyph,
                       std::string tip, editor::app::CompareMessage message) {
    Element label = gui::text(std::move(glyph)).size(t).color(ui::to_gui(theme.accent));
    Element padded =
        gui::container<Message>(std::move(label)).padding(gui::Padding{0, 5, 0, 5}).id(gui::Id(std::string(id)));
    Element target = gui::mouse_area<Message>(std::move(padded))
                         .on_press(to_editor(std::move(message)))
                         .interaction(gui::CursorShape::Pointer);
    return ui::tooltip<Message>(std::move(target), std::move(tip), theme, gui::Placement::Left);
}

// A press selects the row by its path, and a double click opens whatever is selected.
Element changed_file_row(const core::theme::Theme& theme, const editor::compare::Row& row, bool selected, float s) {
    std::string shown = row.unsaved_only ? fmt::format("{}  {} (unsaved)", row.display, row.kind)
                                         : fmt::format("{}  {}", row.display, row.kind);
    // The order sets the priority: selection hides the danger and unsaved colours so the text
    // stays readable on the accent background. An unsaved row still carries its "(unsaved)"
    // suffix.
    const auto colour = selected           ? theme.bg
                        : row.unreadable   ? theme.danger
                        : row.unsaved_only ? theme.accent_3
                                           : theme.fg;
    Element label = gui::text(core::utf8::to_lossy(shown))
                        .size(12 * s)
                        .line_height(gui::LineHeight::relative(1.3f))
                        .color(ui::to_gui(colour));
    gui::ContainerStyle style;
    if (selected)
        style.background = ui::to_gui(theme.accent);
    Element box = gui::container<Message>(std::move(label))
                      .padding(gui::Padding{1, 5, 1, 5})
                      .height(gui::Length::fixed(comparison_row_height(s)))
                      .width(gui::Length::fill())
                      .align_y(gui::Align::Center)
                      .style(style);
    // The open message carries no path, so it relies on the press having selected this row first.
    return gui::mouse_area<Message>(std::move(box))
        .on_press(to_editor(editor::app::compare_msg::CompareSelect{row.path}))
        .on_double_click(to_editor(editor::app::compare_msg::CompareOpenSelected{}))
        .interaction(gui::CursorShape::Pointer);
}

// Compares whole path components rather than raw strings. With nothing selected, no row matches.
bool is_selected(const editor::compare::Session& session, const std::string& path) {
    const auto& selected = session.selected_path();
    return selected && core::path_components(selected->path) == core::path_components(path);
}

} // namespace

// The 12, the 1.3 and the 2 must match the row's text size, line height and vertical padding. At
// scale 1 that is 15.6 + 2 = 17.6, rounded up to 18.
float comparison_row_height(float scale) {
    return std::ceil(12 * scale * 1.3f + 2);
}

std::optional<Element> comparison_section(const StudioApp& app) {
    const auto& editor = app.editor;
    auto label = editor.comparison_label();
    auto rows = editor.comparison_rows();
    // All three must be present: the loop below dereferences the comparison itself, not only its
    // label and rows.
    if (!label || !rows || !editor.comparison)
        return std::nullopt;
    const auto& theme = app.theme;
    const float t = app.font_size;
    const float s = geometry::chrome_scale(app.font_size);
    auto column = gui::column<Message>().spacing(2).width(gui::Length::fill());

    auto header = gui::row<Message>().spacing(0).align_items(gui::Align::Center).width(gui::Length::fill());
    header.push(Element(gui::text(fmt::format("Comparison ({})", rows->size()))
                            .size(12 * s)
                            .color(ui::to_gui(theme.muted))
                            .width(gui::Length::fill())));
    header.push(section_button(theme, t, "studio-comparison-rescan", "↻", "Re-scan this comparison",
                               editor::app::compare_msg::CompareRescan{}));
    header.push(section_button(theme, t, "studio-comparison-close", "×", "Close this comparison",
                               editor::app::compare_msg::CompareClose{}));
    column.push(Element(header));
    column.push(Element(gui::text(core::utf8::to_lossy(*label)).size(12 * s).color(ui::to_gui(theme.accent))));

    // The header is already in the column, so re-scan and close stay available when nothing
    // differs.
    if (rows->empty()) {
        column.push(
            Element(gui::text("Nothing differs against this baseline.").size(12 * s).color(ui::to_gui(theme.muted))));
        return Element(column);
    }
    auto list = gui::column<Message>().width(gui::Length::fill());
    for (const auto& row : *rows)
        list.push(changed_file_row(theme, row, is_selected(*editor.comparison, row.path), s));
    // At scale 1, three rows give a height of 54, while twenty are capped at eight rows, 144, and
    // the rest scroll.
    const float shown = static_cast<float>(std::min(rows->size(), rows_before_scrolling));
    column.push(Element(gui::scrollable<Message>(Element(list))
                            .id(gui::Id("studio-comparison-rows"))
                            .height(gui::Length::fixed(shown * comparison_row_height(s)))));
    return Element(column);
}

} // namespace studio::app::source_control
