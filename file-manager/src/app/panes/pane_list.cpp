#include "pane_parts.hpp"

#include <file_manager/columns/cell_text.hpp>

#include <ui/icons/icon.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace file_manager::chrome::pane_parts {

namespace {

namespace msg = pane_message;
using ui::icons::Icon;

// Rows built beyond each edge of the part in view, so that a scroll step lands on built rows.
constexpr std::size_t overscan_rows = 32;

std::string_view column_title(FileColumn column) {
    switch (column) {
    case FileColumn::Name:
        return "Name";
    case FileColumn::Size:
        return "Size";
    case FileColumn::Modified:
        return "Modified";
    case FileColumn::Permissions:
        return "Permissions";
    case FileColumn::Type:
        return "Type";
    }
    return "";
}

std::string_view kind_word(EntryKind kind) {
    switch (kind) {
    case EntryKind::File:
        return "File";
    case EntryKind::DiskImage:
        return "Disk image";
    case EntryKind::Directory:
        return "Directory";
    case EntryKind::Symlink:
        return "Symlink";
    case EntryKind::Other:
        return "Other";
    }
    return "Other";
}

Element fixed_space(float width, float height) {
    return Element(gui::Space{gui::Length::fixed(width), gui::Length::fixed(height)});
}

Element vertical_gap(float height) {
    return Element(gui::Space{gui::Length::shrink(), gui::Length::fixed(height)});
}

// What every line of the list shares.
struct ListContext {
    const PaneViewInput& input;
    float t;
    float s;
    float advance; // of one character at size t
    ListGeometry geometry;
    std::vector<ColumnLayout> columns;
    float total_width;
    float list_width; // what the list shows of the rows' width
    gui::Color fg, muted, accent, accent_2, border;
};

Element cell(const ColumnLayout& column, Element content) {
    return gui::container(std::move(content))
        .width(gui::Length::fixed(column.width))
        .height(gui::Length::fill())
        .padding(gui::Padding::symmetric(3, 8))
        .align_y(gui::Align::Center)
        .clip();
}

Element with_tip(const ListContext& list, Element content, bool shortened, const std::string& full) {
    if (!shortened)
        return content;
    return ui::tooltip(std::move(content), full, list.input.theme, gui::Placement::FollowCursor);
}

Element header_row(const ListContext& list) {
    auto cells = gui::row<PaneMessage>();
    for (const ColumnLayout& column : list.columns) {
        Element handle = gui::mouse_area(Element(gui::container(Element(gui::space()))
                                                     .width(gui::Length::fixed(7 * list.s))
                                                     .height(gui::Length::fixed(line_height_factor * list.t))
                                                     .style(resize_handle_style(list.border))))
                             .on_press(msg::ColumnResizeStart{column.column, column.width / list.s})
                             .on_release(msg::ColumnResizeEnd{})
                             .interaction(gui::CursorShape::ResizeHorizontal);
        // A column narrowed beside the others shortens its title rather than letting it run over the next.
        const std::string full(column_title(column.column));
        std::string shown =
            elide_tail(full, characters_fitting(column.width - 16 - 7 * list.s - text_slack, list.t - 2));
        const bool shortened = shown != full;
        Element title = text_line<PaneMessage>(std::move(shown), list.t - 2, list.muted);
        auto content = gui::row<PaneMessage>({with_tip(list, std::move(title), shortened, full),
                                              Element(gui::horizontal_space()), std::move(handle)})
                           .align_items(gui::Align::Center);
        // Clipped: a column narrowed to a sliver has no room for its handle either.
        cells.push(gui::container(Element(content))
                       .width(gui::Length::fixed(column.width))
                       .height(gui::Length::fixed(list.geometry.header_height))
                       .padding(gui::Padding::symmetric(3, 8))
                       .align_y(gui::Align::Center)
                       .style(header_cell_style(list.accent, list.border))
                       .clip());
    }
    return cells;
}

Element parent_row(const ListContext& list) {
    const PaneId side = list.input.side;
    auto cells = gui::row<PaneMessage>();
    for (const ColumnLayout& column : list.columns) {
        Element content = gui::space();
        if (column.column == FileColumn::Name) {
            content =
                gui::row<PaneMessage>({fixed_space(18 * list.s, 0), text_line<PaneMessage>("..", list.t, list.muted)})
                    .spacing(4)
                    .align_items(gui::Align::Center);
        }
        cells.push(cell(column, std::move(content)));
    }
    Element band = gui::container(Element(cells))
                       .width(gui::Length::fixed(list.total_width))
                       .height(gui::Length::fixed(list.geometry.parent_height))
                       .id(gui::Id(pane_top_band_id(side)))
                       .style(row_container_style(list.accent, false, false, false));
    return gui::mouse_area(std::move(band))
        .on_press(msg::PaneFocus{side})
        .on_double_click(msg::ParentFolder{side})
        .interaction(gui::CursorShape::Pointer);
}

gui::Color name_colour(const ListContext& list, const Entry& entry) {
    switch (entry.kind) {
    case EntryKind::Directory:
        return list.accent_2;
    case EntryKind::Symlink:
        return list.muted;
    default:
        return entry.hidden ? list.muted : list.fg;
    }
}

Element name_cell(const ListContext& list, const ColumnLayout& column, const Row& row) {
    const Entry& entry = *row.entry;
    const float s = list.s;
    const float depth = static_cast<float>(row.depth);
    auto parts = gui::row<PaneMessage>().spacing(4).align_items(gui::Align::Center);
    parts.push(fixed_space(14 * s * depth, 0));
    if (entry.kind == EntryKind::Directory) {
        parts.push(ui::icons::icon_button<PaneMessage>(row.expanded ? Icon::ChevronDown : Icon::ChevronRight,
                                                       PaneMessage(msg::ToggleExpanded{list.input.side, entry.id}),
                                                       list.accent_2, s * disclosure_icon_scale));
    } else {
        parts.push(fixed_space(18 * s, 0));
    }
    const bool link = entry.kind == EntryKind::Symlink;
    const float suffix_room = link ? list.advance : 0.0f;
    // Name alone keeps its own width past a narrow list's edge; its text is shortened to what the list shows.
    const float shown_width = std::min(column.width, list.list_width - (list.total_width - column.width));
    // The disclosure button is wider than the space of other rows.
    const float lead = entry.kind == EntryKind::Directory ? disclosure_width(s) : 18 * s;
    const float room = (shown_width - 16) - (lead + 14 * s * depth + 12 + suffix_room) - text_slack;
    const std::string full = visible_text(entry.name);
    std::string shown = elide_middle(full, characters_fitting(room, list.t));
    const bool shortened = shown != full;
    parts.push(text_line<PaneMessage>(std::move(shown), list.t, name_colour(list, entry)));
    parts.push(text_line<PaneMessage>(link ? "\u21AA" : "", list.t, list.muted));
    return with_tip(list, cell(column, parts), shortened, full);
}

std::string cell_value(const ListContext& list, FileColumn column, const Entry& entry) {
    switch (column) {
    case FileColumn::Size:
        return format_size(entry.size, list.input.files.exact_size);
    case FileColumn::Modified:
        return format_modified(entry.modified);
    case FileColumn::Permissions:
        return format_permissions(entry.permissions);
    case FileColumn::Type:
        return visible_text(entry.type_label.value_or(std::string(kind_word(entry.kind))));
    case FileColumn::Name:
        break;
    }
    return {};
}

Element value_cell(const ListContext& list, const ColumnLayout& column, const Entry& entry) {
    const std::string full = cell_value(list, column.column, entry);
    std::string shown = elide_tail(full, characters_fitting(column.width - 16 - text_slack, list.t));
    const bool shortened = shown != full;
    return with_tip(list, cell(column, text_line<PaneMessage>(std::move(shown), list.t, list.muted)), shortened, full);
}

bool opens_on_double_click(EntryKind kind) {
    return kind == EntryKind::File || kind == EntryKind::DiskImage || kind == EntryKind::Directory;
}

Element entry_row(const ListContext& list, const Row& row, bool is_cursor) {
    const PaneState& pane = list.input.pane;
    const PaneId side = list.input.side;
    const Entry& entry = *row.entry;
    auto cells = gui::row<PaneMessage>();
    for (const ColumnLayout& column : list.columns) {
        cells.push(column.column == FileColumn::Name ? name_cell(list, column, row) : value_cell(list, column, entry));
    }
    const bool selected = is_cursor || pane.selection.contains(entry.id);
    const bool hovered = pane.hovered == entry.id;
    const bool outlined = is_cursor && pane.selection.size() > 1;
    auto band = gui::container(Element(cells))
                    .width(gui::Length::fixed(list.total_width))
                    .height(gui::Length::fixed(list.geometry.row_height))
                    .style(row_container_style(list.accent, selected, hovered, outlined));
    if (is_cursor)
        band.id(gui::Id(pane_cursor_row_id(side)));
    auto area = gui::mouse_area(Element(band))
                    .on_press(msg::RowPress{side, entry.id})
                    .on_right_press(msg::RowMenu{side, entry.id})
                    .on_enter(msg::RowHover{side, entry.id})
                    .on_exit(msg::RowHover{side, std::nullopt})
                    .interaction(gui::CursorShape::Pointer);
    if (opens_on_double_click(entry.kind))
        area.on_double_click(msg::OpenEntry{side, entry.id});
    return area;
}

std::size_t character_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The width the Size column needs for the widest size among the rows built in this frame.
float size_need(const PaneViewInput& input, const ListPlan& plan) {
    if (!input.files.show_size)
        return 0.0f;
    std::size_t widest = 0;
    const auto consider = [&](const Row& row) {
        widest = std::max(widest, character_count(format_size(row.entry->size, input.files.exact_size)));
    };
    for (const Row& row : plan.rows)
        consider(row);
    if (plan.cursor_row)
        consider(*plan.cursor_row);
    return size_column_need(widest, input.text_size);
}

// The cursor's row among the built ones, comparing the cheap part of the id first.
std::optional<std::size_t> find_cursor(const std::vector<Row>& rows, const EntryId& cursor) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EntryId& id = rows[i].entry->id;
        if (id.opaque == cursor.opaque && id == cursor)
            return i;
    }
    return std::nullopt;
}

} // namespace

ListPlan plan_list(const PaneViewInput& input) {
    const PaneState& pane = input.pane;
    const ListGeometry g = list_geometry(input.text_size);
    const float viewport = std::max(input.scroll.viewport_height.value_or(input.window_height), 0.0f);
    const auto visible = static_cast<std::size_t>(std::ceil(viewport / g.row_height));
    // Which rows are in view depends on how many there are only when the list is scrolled past its end
    // (it got shorter): the rows are walked a second time then.
    auto window_at = [&](float offset) {
        const auto first = static_cast<std::size_t>(std::floor(std::max(offset - g.row_top(0), 0.0f) / g.row_height));
        return std::pair{first > overscan_rows ? first - overscan_rows : 0, first + visible + overscan_rows};
    };
    auto span = window_at(std::max(input.scroll.offset, 0.0f));
    RowWindow window = pane.row_window(span.first, span.second);
    const std::size_t count = window.count;
    const float offset = std::clamp(input.scroll.offset, 0.0f, std::max(g.row_top(count) - viewport, 0.0f));
    if (const auto clamped = window_at(offset); clamped != span) {
        span = clamped;
        window = pane.row_window(span.first, span.second);
    }
    const auto [start, end] = span;

    ListPlan plan;
    plan.count = count;
    plan.start = std::min(count, start);
    plan.end = std::min(count, end);
    plan.listed = window.top_level;
    plan.rows = std::move(window.rows);
    if (const auto& cursor = pane.cursor) {
        // The cursor is nearly always in view; the whole list is searched only when it is not.
        if (auto in_view = find_cursor(plan.rows, *cursor)) {
            plan.cursor = plan.start + *in_view;
        } else if (auto found = pane.find_row(*cursor)) {
            plan.cursor = found->index;
            plan.cursor_row = found->row;
        }
        plan.cursor_names_entry = plan.cursor.has_value() || pane.entry(*cursor) != nullptr;
    }
    return plan;
}

Element list(const PaneViewInput& input, const ListPlan& plan, float list_width) {
    const float t = input.text_size;
    const float s = chrome_scale(t);
    ListContext list{input,
                     t,
                     s,
                     t * advance_per_size(),
                     list_geometry(t),
                     column_layout(input.files, t, list_width, size_need(input, plan)),
                     0.0f,
                     list_width,
                     ui::to_gui(input.theme.fg),
                     ui::to_gui(input.theme.muted),
                     ui::to_gui(input.theme.accent),
                     ui::to_gui(input.theme.accent_2),
                     ui::to_gui(input.theme.border)};
    for (const ColumnLayout& column : list.columns)
        list.total_width += column.width;

    const ListGeometry& g = list.geometry;
    const std::size_t count = plan.count;
    const std::size_t start = plan.start;
    const std::size_t end = plan.end;
    const auto cursor = plan.cursor;

    auto lines = gui::column<PaneMessage>({parent_row(list)}).width(gui::Length::fixed(list.total_width));
    // The cursor row is always built, so that the application can find it by its id.
    std::size_t at = 0;
    auto build = [&](std::size_t from, std::size_t to) {
        if (from > at)
            lines.push(vertical_gap(g.row_height * static_cast<float>(from - at)));
        for (std::size_t i = from; i < to; ++i)
            lines.push(entry_row(list, i >= start && i < end ? plan.rows[i - start] : *plan.cursor_row, cursor == i));
        at = to;
    };
    if (cursor && *cursor < start)
        build(*cursor, *cursor + 1);
    build(start, end);
    if (cursor && *cursor >= end)
        build(*cursor, *cursor + 1);
    build(count, count);

    const PaneId side = input.side;
    const gui::Color fg = list.fg;
    const gui::Color accent = list.accent;
    const float opacity = scrollbar_opacity(input.last_scroll, input.now);
    Element rows = gui::scrollable(Element(lines))
                       .id(gui::Id(pane_scroll_id(side)))
                       .direction(gui::ScrollDirection::Vertical)
                       .scrollbar_width(10)
                       .width(gui::Length::fill())
                       .height(gui::Length::fill())
                       .style([fg, accent, opacity](gui::ScrollableStatus status) {
                           return ui::scrollbar_at(fg, accent, opacity, status);
                       })
                       .on_scroll([side](const gui::Viewport& viewport) {
                           return msg::PaneScrolled{side, static_cast<float>(viewport.offset.y()),
                                                    static_cast<float>(viewport.bounds.height())};
                       });
    // The column headers stay above the rows as they scroll.
    Element headers = gui::container(header_row(list)).width(gui::Length::fill()).clip();
    return gui::column<PaneMessage>({std::move(headers), std::move(rows)})
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

} // namespace file_manager::chrome::pane_parts
