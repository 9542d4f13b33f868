#include "pane_parts.hpp"

#include <file_manager/columns/cell_text.hpp>

#include <ui/controls.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace file_manager::chrome {

namespace {

using pane_parts::Element;

constexpr float pane_padding = 12.0f;
constexpr float list_box_padding_x = 4.0f;

std::string_view side_word(PaneId side) {
    return side == PaneId::Left ? "left" : "right";
}

std::string origin_prefixed(const Location& location) {
    const std::string path = visible_text(location.display_path);
    switch (location.kind) {
    case LocationKind::Local:
        return path;
    case LocationKind::RemoteMount:
        return "REMOTE · " + path;
    case LocationKind::DiskImage:
        return "IMAGE · " + path;
    case LocationKind::RetroTarget:
        break;
    }
    return "RETRO · " + path;
}

Element location_header(const PaneViewInput& input, float width) {
    const float size = input.text_size - 1;
    const std::string full = origin_prefixed(input.pane.location);
    std::string shown = elide_middle(full, characters_fitting(width - 2, size));
    const bool shortened = shown != full;
    const auto colour = ui::to_gui(input.active ? input.theme.accent : input.theme.muted);
    Element line = gui::container(text_line<PaneMessage>(std::move(shown), size, colour));
    if (shortened)
        line = ui::tooltip(std::move(line), full, input.theme, gui::Placement::FollowCursor);
    return gui::container(std::move(line))
        .width(gui::Length::fill())
        .height(gui::Length::fixed(18 * chrome_scale(input.text_size)))
        .clip();
}

std::string status_text(const PaneState& pane, std::size_t listed) {
    if (std::holds_alternative<ListingLoading>(pane.status))
        return "Loading…";
    if (const auto* failed = std::get_if<ListingFailed>(&pane.status))
        return "Could not load: " + visible_text(failed->message);
    return fmt::format("{} items", listed);
}

// One line under the list; a failure longer than the pane ends in "…" and shows whole on hover.
Element status_line(const PaneViewInput& input, std::size_t listed) {
    const bool failed = std::holds_alternative<ListingFailed>(input.pane.status);
    std::string text = status_text(input.pane, listed);
    Element line(ui::label_text(text, input.text_size - 2, ui::to_gui(failed ? input.theme.danger : input.theme.muted))
                     .wrapping(gui::Wrapping::None)
                     .elide()
                     .width(gui::Length::fill()));
    if (!failed)
        return line;
    return ui::tooltip<PaneMessage>(std::move(line), std::move(text), input.theme, gui::Placement::Top);
}

} // namespace

std::string pane_scroll_id(PaneId side) {
    return fmt::format("fm-pane-tree-scroll-{}", side_word(side));
}
std::string pane_cursor_row_id(PaneId side) {
    return fmt::format("fm-pane-cursor-row-{}", side_word(side));
}
std::string pane_top_band_id(PaneId side) {
    return fmt::format("fm-pane-top-band-{}", side_word(side));
}

float scrollbar_opacity(std::optional<gui::Clock::time_point> last_scroll, gui::Clock::time_point now) {
    if (!last_scroll)
        return 0.0f;
    const double elapsed = std::chrono::duration<double>(now - *last_scroll).count();
    if (elapsed <= 0.7)
        return 1.0f;
    return static_cast<float>(std::max(0.0, 1.0 - 2.0 * (elapsed - 0.7)));
}

ListGeometry list_geometry(float text_size) {
    // Every line is one text line high plus the cells' padding of 3 above and below.
    const float line = line_height_factor * text_size + 6;
    return ListGeometry{line, line, line};
}

namespace {

// Takes up to `excess` from the widths of the columns `takes` picks, each in proportion to what it has above
// `floor` (a column already at or below it keeps its width).
template <class Picks> void give_way(std::vector<ColumnLayout>& columns, float excess, float floor, Picks takes) {
    float room = 0.0f;
    for (const ColumnLayout& column : columns)
        if (takes(column.column))
            room += std::max(column.width - floor, 0.0f);
    if (room <= 0.0f || excess <= 0.0f)
        return;
    const float taken = std::min(excess, room);
    for (ColumnLayout& column : columns)
        if (takes(column.column) && column.width > floor)
            column.width -= (column.width - floor) / room * taken;
}

// One step of a narrowing list: the columns it takes from and the width it takes them down to.
struct GiveWay {
    bool (*takes)(FileColumn);
    float floor;
};

bool is_name(FileColumn column) {
    return column == FileColumn::Name;
}
bool is_size(FileColumn column) {
    return column == FileColumn::Size;
}
bool is_other(FileColumn column) {
    return column != FileColumn::Name && column != FileColumn::Size;
}
bool is_value(FileColumn column) {
    return column != FileColumn::Name;
}
bool is_any(FileColumn) {
    return true;
}

} // namespace

float disclosure_width(float scale) {
    const float icon = disclosure_icon_scale * scale;
    return std::max(18 * scale, 16 * icon + ui::icon_button_padding(icon).horizontal());
}

ColumnFloors column_floors(float text_size) {
    const float s = chrome_scale(text_size);
    const float advance = text_size * advance_per_size();
    const float title_advance = (text_size - 2) * advance_per_size();
    // A cell's padding of 8 on either side, and the room kept beside a text.
    constexpr float padding = 16.0f + text_slack;
    // The header cell's title beside its resize handle.
    const auto title = [&](float characters) { return padding + 7 * s + characters * title_advance; };
    ColumnFloors floors;
    // The ".." row's indent and the two dots; the title "Name" whole.
    floors.name_least = std::max(padding + 18 * s + 4 + 2 * advance, title(4));
    // A folder row's disclosure button and spacing, and the head and tail of a name around its "…".
    floors.name_head = std::max(padding + disclosure_width(s) + 12 + name_head_characters * advance, floors.name_least);
    // A value or a title shortened to "…" alone.
    floors.value_ellipsis = std::max(padding + advance, title(1));
    // A sliver that shows nothing, but keeps the column in place.
    floors.value_least = 2.0f;
    return floors;
}

std::vector<ColumnLayout> column_layout(const FileSettings& files, float text_size, float list_width,
                                        float min_size_width) {
    const float s = chrome_scale(text_size);
    std::vector<ColumnLayout> out;
    for (FileColumn column : files.visible_columns()) {
        float width = files.widths.of(column) * s;
        if (column == FileColumn::Size)
            width = std::max(width, min_size_width);
        out.push_back({column, width});
    }
    if (out.empty())
        return out;
    const float own = out.front().width;
    // Alone, Name keeps its own width even where the list is narrower: it is shortened, never left out.
    if (out.size() == 1) {
        out.front().width = std::max(list_width, own);
        return out;
    }
    // Name gives way first, down to a width that still shows a name of a dozen characters; then the others narrow
    // (Size last), none below the least width a column can be set to, with Name going down to its least before Size
    // does. Where even that is too wide, the others narrow to "…" and Name keeps the head and tail of its names;
    // then the others narrow to slivers and Name keeps the ".." row and its title. Every column the user turned on
    // stays, and the row is never wider than the list, so that nothing is drawn past the list's edge.
    const ColumnFloors floors = column_floors(text_size);
    const float least = ColumnWidths::minimum * s;
    const auto name_floor = [&](float floor) { return std::min(own, floor); };
    const GiveWay steps[] = {
        {is_name, name_floor(name_comfortable_width * s)},
        {is_other, least},
        {is_name, name_floor(name_least_width * s)},
        {is_size, least},
        {is_other, floors.value_ellipsis},
        {is_size, floors.value_ellipsis},
        {is_name, name_floor(floors.name_head)},
        {is_value, floors.value_least},
        {is_name, name_floor(floors.name_least)},
        // A list narrower than every floor together: each column keeps its share of it.
        {is_any, 0.0f},
    };
    const auto total = [&] {
        float sum = 0.0f;
        for (const ColumnLayout& column : out)
            sum += column.width;
        return sum;
    };
    for (const GiveWay& step : steps)
        give_way(out, total() - list_width, step.floor, step.takes);
    // A list wider than the columns: Name takes the spare width.
    out.front().width += std::max(list_width - total(), 0.0f);
    return out;
}

float size_column_need(std::size_t characters, float text_size) {
    // The cell's padding of 8 on either side, and the room kept beside its text.
    return std::ceil(static_cast<float>(characters) * text_size * advance_per_size()) + 16.0f + text_slack;
}

float pane_height_for_rows(float text_size, float pane_width, std::size_t rows) {
    const float s = chrome_scale(text_size);
    const float inner = std::max(pane_width - 2 * pane_padding, 0.0f);
    const auto lines = static_cast<float>(pane_parts::toolbar_lines(s, inner));
    const float toolbar = lines * pane_parts::toolbar_line_height(s) + (lines - 1) * 6;
    const ListGeometry g = list_geometry(text_size);
    const float list_box = 2 * 2 + 2 + g.header_height + g.parent_height + g.row_height * static_cast<float>(rows);
    const float status = line_height_factor * (text_size - 2);
    return 2 * pane_padding + toolbar + 18 * s + list_box + status + 3 * 8;
}

float list_width_in_pane(float pane_width) {
    return std::max(pane_width - 2 * pane_padding - 2 * list_box_padding_x, 0.0f);
}

std::string status_text(const PaneState& pane) {
    const auto shown = std::count_if(pane.entries.begin(), pane.entries.end(),
                                     [&](const Entry& entry) { return pane.show_hidden || !entry.hidden; });
    return status_text(pane, static_cast<std::size_t>(shown));
}

gui::Element<PaneMessage> pane_view(const PaneViewInput& input) {
    const float inner = std::max(input.width - 2 * pane_padding, 0.0f);
    const auto frame = ui::to_gui(input.active ? input.theme.accent : input.theme.border);
    const pane_parts::ListPlan plan = pane_parts::plan_list(input);
    Element list_box = gui::container(pane_parts::list(input, plan, list_width_in_pane(input.width)))
                           .width(gui::Length::fill())
                           .height(gui::Length::fill())
                           .padding(gui::Padding::symmetric(2, list_box_padding_x))
                           .style(framed_style(ui::to_gui(input.theme.bg), frame));
    auto below_toolbar =
        gui::column<PaneMessage>({location_header(input, inner), std::move(list_box), status_line(input, plan.listed)})
            .spacing(8)
            .width(gui::Length::fill())
            .height(gui::Length::fill());
    // A press below the toolbar that nothing there takes (below the last row, on the location or the
    // status line) makes the pane the active one.
    Element focusing = gui::mouse_area(Element(below_toolbar)).on_press(pane_message::PaneFocus{input.side});
    auto parts = gui::column<PaneMessage>({pane_parts::toolbar(input, plan, inner), std::move(focusing)}).spacing(8);
    return gui::container(Element(parts))
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .padding(pane_padding)
        .style(surface_style(ui::to_gui(input.theme.surface)));
}

} // namespace file_manager::chrome
