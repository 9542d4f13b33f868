/*
 * Builds the rows of the sidebar's trees and the small styled parts around them. tree_rows is the
 * centre: it asks rows_width how wide the content must be and edit_placement where an open name
 * field belongs, then hands a virtual list a function that turns slot numbers into rows, the field
 * or its error line. tree_row draws a single row, coloured by row_mark and sidebar_rows, and wires
 * its mouse messages. Widths are estimated as character count times cell width, with the widest
 * rows cached per panel in the sidebar state.
 */
#include <studio/app/sidebar/view_parts.hpp>

#include <studio/app/workbench/workbench.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/icons/tinted.hpp>

#include <core/tree/source.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace studio::app::sidebar {
namespace fs = std::filesystem;

namespace {

using Element = gui::Element<Message>;

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. "é" is two
// bytes, 0xC3 0xA9, and counts as 1. Label widths would come out too large if bytes were counted.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Falls back to 9 while no positive cell width is set, so widths computed from it never collapse
// to zero.
float cell_width_of(const StudioApp& app) {
    return app.cell_width > 0 ? app.cell_width : 9;
}
float cell_height_of(const StudioApp& app) {
    return app.cell_height > 0 ? app.cell_height : 19;
}

// The (depth, characters) pairs no other row beats on both counts: one of them is the widest row at
// any cell width.
std::vector<std::pair<std::size_t, std::size_t>> widest_candidates(const std::vector<core::tree::Row>& rows) {
    // Sorted from the longest label down, with the greatest depth seen for each length. The walk
    // below then needs one comparison per entry: a shorter label can be the widest row only if it
    // is deeper than all the longer ones. From the (depth, characters) pairs (0, 20), (3, 12) and
    // (2, 10) the first two stay; the last is both shorter and shallower than the second.
    std::map<std::size_t, std::size_t, std::greater<>> deepest; // characters → largest depth
    for (const auto& row : rows) {
        auto& depth = deepest[characters(row.label)];
        depth = std::max(depth, row.depth);
    }
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::optional<std::size_t> best_depth;
    for (const auto& [chars, depth] : deepest) {
        if (best_depth && depth <= *best_depth)
            continue;
        best_depth = depth;
        out.emplace_back(depth, chars);
    }
    return out;
}

// Serves as the index into the sidebar's widest array, so that array needs a slot for each panel
// value.
std::size_t panel_number(SidebarPanel panel) {
    return static_cast<std::size_t>(panel);
}

} // namespace

// The text size of 16, the side padding of 10 and the scale s are repeated as plain numbers in
// measure_tab_strip, which predicts tab widths without laying them out. Change them in both
// places, or the arrows and the scroll position will be off.
Element sidebar_tab(const core::theme::Theme& theme, const std::string& label, bool selected, SidebarPanel panel,
                    float s) {
    Element text = gui::text(label)
                       .size(16 * s)
                       .line_height(gui::LineHeight::relative(1.3f))
                       .color(ui::to_gui(selected ? theme.accent : theme.muted));
    gui::ContainerStyle style;
    if (selected) {
        style.background = ui::to_gui(theme.surface_2);
        style.border = gui::Border{gui::Color::transparent(), 0, gui::Radius::all(4)};
    }
    Element tab =
        gui::container<Message>(std::move(text)).padding(gui::Padding{4 * s, 10 * s, 4 * s, 10 * s}).style(style);
    return gui::mouse_area<Message>(std::move(tab))
        .on_press(Message(msg::SidebarPanelSelected{panel}))
        .interaction(gui::CursorShape::Pointer);
}

Element explorer_toolbar(const core::theme::Theme& theme, ui::icons::Icon icon, std::string tip,
                         std::optional<Message> message, float s) {
    return ui::tooltip<Message>(ui::icons::icon_button<Message>(icon, std::move(message), ui::to_gui(theme.accent), s),
                                std::move(tip), theme, gui::Placement::Bottom);
}

gui::ContainerStyle bookmark_rows(const core::theme::Theme& theme, bool selected) {
    gui::ContainerStyle style;
    if (selected)
        style.background = ui::to_gui(theme.selection);
    return style;
}

gui::ContainerStyle sidebar_rows(const core::theme::Theme& theme, RowMark mark) {
    gui::ContainerStyle style;
    switch (mark) {
    case RowMark::DropTarget:
        style.background = ui::to_gui(theme.accent_2).with_alpha(0.30f);
        break;
    case RowMark::SelectedFocused:
        style.background = ui::to_gui(theme.accent).with_alpha(0.18f);
        break;
    case RowMark::Selected:
        style.background = ui::to_gui(theme.accent).with_alpha(0.12f);
        break;
    case RowMark::Hovered:
        style.background = ui::to_gui(theme.accent).with_alpha(0.10f);
        break;
    case RowMark::None:
        break;
    }
    return style;
}

// The order of the tests is the priority: a drop target shows over a selection, and a selection
// over hovering. The drop target is compared by path, not by index, and only in the Explorer; the
// other marks compare the row index.
RowMark row_mark(const StudioApp& app, const StudioTree& tree, std::size_t index) {
    const auto& state = app.sidebar;
    if (state.drag && state.drag->target && app.sidebar_panel == SidebarPanel::Explorer && state.explorer) {
        auto path = state.explorer->path_of(index);
        if (path && *path == *state.drag->target)
            return RowMark::DropTarget;
    }
    if (index == tree.selected())
        return app.focus == Region::Sidebar ? RowMark::SelectedFocused : RowMark::Selected;
    if (state.hovered == index)
        return RowMark::Hovered;
    return RowMark::None;
}

// The line shown in place of a tree that is absent or has no rows. An empty optional leaves the
// panel blank, as the Outline does when no document is open.
std::optional<std::string> empty_text(const StudioApp& app) {
    switch (app.sidebar_panel) {
    case SidebarPanel::Explorer:
        return "No files.";
    case SidebarPanel::Docs: {
        const auto& query = app.sidebar.docs_query;
        // Space and the range from tab to carriage return count as blank. An empty query passes
        // too, since all_of holds for an empty range, so it gets the message about the target
        // rather than the one about matches.
        const bool blank = std::ranges::all_of(query, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
        return blank ? "No reference docs for this target." : "No documentation matches.";
    }
    case SidebarPanel::Outline: {
        const auto& status = app.sidebar.outline_status;
        if (std::holds_alternative<NoDocument>(status))
            return std::nullopt;
        if (const auto* name = std::get_if<std::string>(&status))
            return fmt::format("Not supported for {}.", *name);
        switch (std::get<text::outline::OutlineKind>(status)) {
        case text::outline::OutlineKind::Headings:
            return "No headings yet.";
        case text::outline::OutlineKind::Labels:
            return "No labels yet.";
        case text::outline::OutlineKind::RemLines:
            return "No REM lines yet.";
        case text::outline::OutlineKind::Functions:
            return "No functions yet.";
        }
    }
    }
    return std::nullopt;
}

// Finds the row whose id matches the edited path and says how the name field relates to it. A
// rename takes that row's place at its own indent; a new file or folder goes beneath it, one level
// deeper. For a row at depth 1 the indent is 12 for a rename and 24 for a new entry. If the path
// has no row at present, there is no placement and the tree is drawn without a field.
std::optional<EditPlacement> edit_placement(const StudioApp& app) {
    const auto& state = app.sidebar;
    if (!state.edit || !state.explorer || app.sidebar_panel != SidebarPanel::Explorer)
        return std::nullopt;
    const auto& rows = state.explorer->tree.rows();
    const std::string id = core::tree::path_to_id(state.edit->path);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != id)
            continue;
        const bool rename = state.edit->kind == TreeEdit::Kind::Rename;
        const float depth = static_cast<float>(rows[i].depth + (rename ? 0 : 1));
        return EditPlacement{i, rename, depth * 12};
    }
    return std::nullopt;
}

float rows_width(const StudioApp& app, const StudioTree& tree) {
    const float cell = cell_width_of(app);
    WidestRows& cache = app.sidebar.widest[panel_number(app.sidebar_panel)];
    const auto& rows = tree.rows();
    // The rows are scanned again when their array has another address or length than the cached
    // one. The cache holds depths and character counts rather than pixels, so a change of font
    // size needs no new scan.
    if (cache.rows != rows.data() || cache.count != rows.size()) {
        cache.rows = rows.data();
        cache.count = rows.size();
        cache.candidates = widest_candidates(rows);
    }
    float widest = 0;
    for (const auto& [depth, chars] : cache.candidates)
        widest = std::max(widest, static_cast<float>(depth) * 12 + static_cast<float>(chars) * cell);
    if (app.sidebar_panel == SidebarPanel::Explorer && app.sidebar.edit) {
        const auto& edit = *app.sidebar.edit;
        // The typed text and its error can be longer than any label, so the longer of the two also
        // widens the content.
        const std::size_t longer = std::max(characters(edit.text), edit.error ? characters(*edit.error) : 0);
        widest = std::max(widest, static_cast<float>(longer) * cell);
    }
    // The fixed part is the chevron slot, at least 10, plus 56 for gaps and margins. With a cell
    // of 9, a row at depth 2 with 20 characters needs 24 + 180 = 204, so the content is 10 + 56 +
    // 204 = 270 wide. A 240 sidebar gives a minimum of 232, so 270 wins and the tree scrolls
    // sideways; with short labels the minimum fills the column.
    return std::max(app.sidebar_width - 8, std::max(cell, 10.0f) + 56 + widest);
}

// Draws the field after the given indent and, if the edit carries an error, the error beneath it
// at the same indent. tree_rows passes an edit without its error, because a list slot is one row
// high and the error gets a slot of its own.
Element tree_edit_field(const StudioApp& app, const TreeEdit& edit, float indent) {
    const auto& theme = app.theme;
    const float t = app.font_size;
    const char* placeholder = edit.kind == TreeEdit::Kind::NewFolder ? "New folder name" : "New file name";
    Element input =
        gui::text_input<Message>(placeholder, edit.text)
            .id(gui::Id("studio-tree-edit"))
            .size(t)
            .padding(gui::Padding{0, 4, 0, 4})
            .on_input([](std::string text) { return Message(msg::TreeEditInput{std::move(text)}); })
            .on_submit(Message(msg::TreeEditSubmit{}))
            .style([surface = ui::to_gui(theme.surface), accent = ui::to_gui(theme.accent), fg = ui::to_gui(theme.fg)](
                       gui::TextInputStatus status) { return ui::text_field(surface, accent, fg, status); });
    auto line = gui::row<Message>({Element(gui::space().width(gui::Length::fixed(indent))), std::move(input)})
                    .width(gui::Length::fill());
    if (!edit.error)
        return line;
    Element error = gui::text(*edit.error).size(0.85f * t).color(ui::to_gui(theme.danger));
    return gui::column<Message>(
               {Element(line), Element(gui::row<Message>(
                                   {Element(gui::space().width(gui::Length::fixed(indent))), std::move(error)}))})
        .width(gui::Length::fill());
}

namespace {

Element tree_row(const StudioApp& app, const StudioTree& tree, std::size_t index) {
    const auto& theme = app.theme;
    const auto& row = tree.rows()[index];
    const float t = app.font_size;
    const float cell = cell_width_of(app);
    // Rows without a chevron keep an empty slot of this width, so labels at the same depth line up
    // whether or not they are folders.
    const float slot_width = std::max(cell, 10.0f);
    Element slot = gui::space().width(gui::Length::fixed(slot_width));
    if (row.folder)
        slot = gui::container<Message>(Element(ui::icons::tinted(row.expanded ? ui::icons::Icon::ChevronDown
                                                                              : ui::icons::Icon::ChevronRight,
                                                                 ui::to_gui(theme.accent_2), std::min(slot_width, t))))
                   .width(gui::Length::fixed(slot_width))
                   .align_y(gui::Align::Center);
    const auto colour = row.folder ? theme.accent_2 : row.depth == 0 ? theme.muted : theme.fg;
    const float indent = static_cast<float>(row.depth) * 12;
    Element label =
        Element(gui::text(row.label).size(t).line_height(gui::LineHeight::relative(1.3f)).color(ui::to_gui(colour)));
    auto parts =
        gui::row<Message>({Element(gui::space().width(gui::Length::fixed(indent))), std::move(slot), std::move(label)})
            .spacing(4)
            .align_items(gui::Align::Center);
    Element body = gui::container<Message>(Element(parts))
                       .height(gui::Length::fixed(cell_height_of(app)))
                       .width(gui::Length::fill())
                       .padding(gui::Padding{0, 2, 0, 2})
                       .align_y(gui::Align::Center)
                       .style(sidebar_rows(theme, row_mark(app, tree, index)));
    auto area = gui::mouse_area<Message>(std::move(body))
                    .on_press(Message(msg::TreeRowPressed{index}))
                    .on_enter(Message(msg::TreeRowEntered{index}))
                    .on_exit(Message(msg::TreeRowExited{index}))
                    .interaction(gui::CursorShape::Pointer);
    // The studio hears of free releases anyway; a row takes the release only to end a drag over it.
    if (app.sidebar.drag)
        area.on_release(Message(msg::TreeDragReleased{}));
    // Double and middle clicks are wired for non-folder rows below the top level. A top-level row
    // in the Explorer answers to plain presses alone, even when it is not a folder.
    if (app.sidebar_panel == SidebarPanel::Explorer && !row.folder && row.depth > 0)
        area.on_double_click(Message(msg::TreeRowDoubleClicked{index}))
            .on_middle_press(Message(msg::TreeRowMiddleClicked{index}));
    if (app.sidebar_panel == SidebarPanel::Docs && !row.folder)
        area.on_middle_press(Message(msg::TreeRowMiddleClicked{index}));
    return area;
}

} // namespace

// Lays the tree out as numbered slots, where an open name field shifts the rows after it. The
// vertical scrolling belongs to the virtual list, the horizontal scrolling to the scrollable
// around it.
Element tree_rows(const StudioApp& app, const StudioTree& tree) {
    const float width = rows_width(app, tree);
    const float row_height = cell_height_of(app);
    const auto placement = edit_placement(app);
    const std::size_t rows = tree.rows().size();
    // The field takes one slot, two with its error line; a rename's field stands in for its row.
    std::size_t field_start = rows;
    std::size_t field_slots = 0;
    std::size_t replaced = 0;
    if (placement) {
        // A new entry's field starts one slot after the row it belongs to, a rename's on the row
        // itself. Without a placement field_start stays at the row count, so every slot is before
        // it and maps straight to its row.
        field_start = placement->replaces ? placement->row : placement->row + 1;
        field_slots = app.sidebar.edit->error ? 2 : 1;
        replaced = placement->replaces ? 1 : 0;
    }
    // With 5 rows, a new file adds one slot and gives 6. A rename with an error also gives 6: two
    // slots for field and error, less the row the field replaces.
    const std::size_t count = rows + field_slots - replaced;
    // The list's function keeps plain pointers to the app and the tree, so both must outlive the
    // list and the rows it asks for.
    const StudioApp* host = &app;
    const gui::Color fg = ui::to_gui(app.theme.fg);
    const gui::Color accent = ui::to_gui(app.theme.accent);
    const StudioTree* shown = &tree;
    Element list =
        gui::virtual_list<Message>(
            static_cast<gui::RowIndex>(count), row_height,
            [host, shown, placement, field_start, field_slots, replaced](gui::RowIndex slot) -> Element {
                const auto i = static_cast<std::size_t>(slot);
                // The first field slot holds the input, the second, present when the edit has an
                // error, its text. That makes the dereference of the error below valid:
                // field_slots is 2 only if the error was set.
                if (placement && i >= field_start && i < field_start + field_slots) {
                    if (i == field_start)
                        return tree_edit_field(*host,
                                               TreeEdit{host->sidebar.edit->kind, host->sidebar.edit->path,
                                                        host->sidebar.edit->text, std::nullopt},
                                               placement->indent);
                    Element error = gui::text(*host->sidebar.edit->error)
                                        .size(0.85f * host->font_size)
                                        .color(ui::to_gui(host->theme.danger));
                    return gui::row<Message>(
                        {Element(gui::space().width(gui::Length::fixed(placement->indent))), std::move(error)});
                }
                // Slots after the field map back to their rows by taking out the field's slots and
                // putting back a replaced row. With a new file's field after row 2, field_start is
                // 3 and slot 4 is row 4 - 1 + 0 = 3. With row 2 being renamed and showing an
                // error, slots 2 and 3 are the field's and slot 4 is row 4 - 2 + 1 = 3.
                const std::size_t index = i < field_start ? i : i - field_slots + replaced;
                return tree_row(*host, *shown, index);
            })
            .id(gui::Id(std::string(tree_list_id)))
            .width(gui::Length::fixed(width - 12))
            .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
    // The 6 on either side makes up the 12 taken off the list's width above, so list and padding
    // together are as wide as rows_width asked for.
    Element padded =
        gui::container<Message>(std::move(list)).padding(gui::Padding{8, 6, 8, 6}).height(gui::Length::fill());
    return gui::scrollable<Message>(std::move(padded))
        .direction(gui::ScrollDirection::Horizontal)
        .scrollbar_width(6)
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
}

} // namespace studio::app::sidebar
