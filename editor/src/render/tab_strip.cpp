/*
 * Turns the editor's tab state into the elements of a horizontal tab strip, plus the label that
 * follows the pointer during a drag. The code reads the editor through const references: presses,
 * hovers, typing and scrolling leave as messages, and their effect shows once the strip is built
 * again from the updated state. tab_strip walks the visible items, puts a drop gap before each and
 * hands the item to the tab or group builder, both of which end in banded_entry. Neighbours of one
 * group get matching band positions, so they and the gap between them read as one band.
 */
#include <editor/render/tab_strip.hpp>

#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/decorations.hpp>
#include <ui/wrappers.hpp>

#include <fmt/format.h>

#include <cmath>

namespace editor::render {

namespace {

using app::EditorApp;
using app::Message;
using app::StripTarget;
using app::TargetKind;
namespace msg = app::msg;

// Theme colours and interface scale, resolved once per strip so that the chips, gaps and buttons
// agree. Sizes in this code are written for scale 1 and multiplied by s where they are used.
struct StripLook {
    float s;
    gui::Color background, active_text, inactive_text, accent;
    explicit StripLook(const EditorApp& editor)
        : s(interface_scale(editor.font_size)), background(ui::to_gui(editor.theme.surface)),
          active_text(ui::to_gui(editor.theme.fg)), inactive_text(ui::to_gui(editor.theme.muted)),
          accent(ui::to_gui(editor.theme.accent)) {}
};

// Slots wrap around the palette: with 6 colours, slot 8 gives entry 2. The empty check also keeps
// the modulo from dividing by zero.
gui::Color palette_color(const std::vector<core::theme::Color>& palette, std::uint64_t slot) {
    if (palette.empty())
        return gui::Color::white();
    return ui::to_gui(palette[slot % palette.size()]);
}

// Gives a group only if the index is in range and the tab's group id still resolves, so a caller
// such as tab_color may dereference editor.tabs.group() on the result.
std::optional<std::uint64_t> group_of(const EditorApp& editor, std::size_t index) {
    const auto& entries = editor.tabs.entries();
    if (index >= entries.size() || !entries[index].group || !editor.tabs.group(*entries[index].group))
        return std::nullopt;
    return entries[index].group;
}

// The group of a visible item (a tab in a group or a group chip), if it has one.
std::optional<std::uint64_t> item_group(const EditorApp& editor, const ui::tabs::StripItem& item) {
    if (const auto* tab = std::get_if<ui::tabs::item::Tab>(&item))
        return group_of(editor, tab->index);
    if (const auto* chip = std::get_if<ui::tabs::item::GroupChip>(&item))
        return chip->group;
    // std::get throws for a variant that holds something else, so a new kind of strip item needs
    // its own branch above this line.
    return std::get<ui::tabs::item::CollapsedGroup>(item).group;
}

// Both the kind and the id must match, so a tab and a group that share a number are not confused.
bool renaming(const EditorApp& editor, StripTarget target) {
    return editor.rename && editor.rename->target == target;
}

// The line height of 20.8 plus the 4 units of padding above and below that the chips add makes
// 28.8, the height used for gaps, bands and edge zones. Change these numbers together.
Element title_text(std::string text, gui::Color color, float s, bool italic) {
    gui::Font font;
    if (italic)
        font = font.italic();
    return gui::text(std::move(text))
        .font(font)
        .size(16 * s)
        .line_height(gui::LineHeight::pixels(20.8f * s))
        .color(color);
}

// The gap before visible position p (or after the last item): it reports itself as the hovered drop target and
// is marked in the accent colour while dropping the dragged item there would do something.
Element drop_gap(const EditorApp& editor, const StripLook& look, std::optional<gui::Color> band, std::size_t position,
                 float width) {
    // A gap is identified by its position among the visible items, not by a tab index; the two
    // differ as soon as group chips or collapsed groups are present.
    const StripTarget target{TargetKind::Gap, position};
    // Band position 3 is the middle of a band (see band_position), so the gap continues the band
    // on both sides.
    gui::ContainerStyle look_of_box = band ? ui::band_style(*band, 3) : gui::ContainerStyle{};
    // Replaces the band's own background and radius, so the drop mark wins inside a group too.
    if (editor.drop_target == target && editor.strip_drop()) {
        look_of_box.background = look.accent;
        look_of_box.border.radius = gui::Radius::all(2);
    }
    Element box = gui::container<Message>(gui::space())
                      .width(gui::Length::fixed(width))
                      .height(gui::Length::fixed(20.8f * look.s))
                      .style(look_of_box);
    // The outer box has the full strip height while the coloured one inside is shorter: the whole
    // height reacts to the pointer, but the mark stays a small bar.
    Element gap = gui::container<Message>(std::move(box))
                      .width(gui::Length::fixed(width))
                      .height(gui::Length::fixed(28.8f * look.s))
                      .align_y(gui::Align::Center);
    return gui::mouse_area<Message>(std::move(gap))
        .on_enter(Message(msg::DropTargetEntered{target}))
        .on_exit(Message(msg::DropTargetLeft{target}));
}

// The pointer messages of a chip's title, and its chip flags from the drop state.
Element chip_area(Element label, Message press, StripTarget target) {
    // Only the title is wrapped here. The close or collapse button sits beside this area in the
    // chip's row, so a click on the button does not also count as a press on the chip.
    return gui::mouse_area<Message>(std::move(label))
        .on_press(std::move(press))
        .on_double_click(Message(msg::BeginRename{target}))
        .on_right_press(Message(msg::OpenColorMenu{target}))
        .on_enter(Message(msg::DropTargetEntered{target}))
        .on_exit(Message(msg::DropTargetLeft{target}));
}

// Builds a bit set. The drop flag is added only on top of the hover flag, and only while
// strip_drop() yields something for the current drag.
std::uint32_t chip_flags(const EditorApp& editor, StripTarget target, bool active) {
    std::uint32_t flags = active ? ui::chip_active : 0;
    if (editor.drop_target == target) {
        flags |= ui::chip_hovered;
        if (editor.strip_drop())
            flags |= ui::chip_drop_target;
    }
    return flags;
}

// The index must be valid, as entries() is read without a check. The drop and rename target
// carries the entry's id, while the press and close messages carry its index.
Element tab_item(const EditorApp& editor, const StripLook& look, std::size_t index, std::uint8_t band) {
    const auto& entry = editor.tabs.entries()[index];
    const bool active = index == editor.tabs.active();
    const gui::Color color = tab_color(editor, index);
    const StripTarget target{TargetKind::Tab, entry.id};
    // During a rename the text field takes the title's place inside the same chip. A tab without a
    // title shows an empty string, and tabs that are not nailed are set in italics.
    Element title = renaming(editor, target) ? rename_field(editor, 16 * look.s)
                                             : title_text(tab_title(editor, index).value_or(std::string()),
                                                          active ? look.active_text : look.inactive_text, look.s,
                                                          !editor.tab_is_nailed(index));
    Element area =
        chip_area(gui::container<Message>(std::move(title)).padding(gui::Padding::symmetric(4 * look.s, 10 * look.s)),
                  Message(msg::TabPressed{index}), target);
    const std::uint32_t flags = chip_flags(editor, target, active);
    Element chip =
        gui::container<Message>(
            gui::row<Message>(
                {std::move(area), ui::icon_button<Message>("×", Message(msg::CloseTab{index}),
                                                           active ? look.active_text : look.inactive_text, look.s)})
                .align_items(gui::Align::Center))
            .style(ui::tab_chip_style(color, active ? look.active_text : look.inactive_text, flags));
    return banded_entry(std::move(chip), color, band, active, look.accent, look.s);
}

// Draws a group's chip in both its forms, expanded and collapsed. The item must not be a plain
// tab, and its group id must resolve, because the group pointer is used directly.
Element group_item(const EditorApp& editor, const StripLook& look, const ui::tabs::StripItem& item, std::uint8_t band) {
    const bool collapsed = std::holds_alternative<ui::tabs::item::CollapsedGroup>(item);
    const std::uint64_t id = *item_group(editor, item);
    const auto* group = editor.tabs.group(id);
    const gui::Color color = palette_color(editor.theme.group_colors, group->color_slot);
    const StripTarget target{TargetKind::Group, id};
    std::size_t first = 0;
    std::size_t count = 0;
    bool holds_active = false;
    // One pass over the tabs finds the first member, the number of members and whether the active
    // tab is among them. With members at 2, 3 and 4, first is 2 and count is 3.
    for (std::size_t i = 0; i < editor.tabs.size(); ++i)
        if (editor.tabs.entries()[i].group == id) {
            if (count++ == 0)
                first = i;
            holds_active = holds_active || i == editor.tabs.active();
        }
    // An expanded group leaves the underline to its active tab, which is visible itself. Once
    // collapsed, the chip has to stand in for that tab.
    const bool underline = collapsed && holds_active;
    const gui::Color text_color = collapsed ? (holds_active ? look.active_text : look.inactive_text) : color;
    Element label = renaming(editor, target)
                        ? rename_field(editor, 16 * look.s)
                        : title_text(collapsed ? fmt::format("{} · {}", group->name, count) : group->name, text_color,
                                     look.s, false);
    // The tab index sent with a press: the one the collapsed item carries, or the first member
    // when the group is open.
    const std::size_t shown = collapsed ? std::get<ui::tabs::item::CollapsedGroup>(item).index : first;
    Element area = chip_area(gui::container<Message>(std::move(label))
                                 .padding(gui::Padding::symmetric(4 * look.s, (collapsed ? 10 : 8) * look.s)),
                             Message(msg::GroupPressed{collapsed, shown, id}), target);
    // The underline value is passed as the active flag, so an expanded group's chip does not get
    // chip_active even when it contains the active tab.
    const std::uint32_t flags = chip_flags(editor, target, underline);
    Element chip =
        gui::container<Message>(
            gui::row<Message>(
                {std::move(area), ui::icon_button<Message>(collapsed ? "▸" : "▾",
                                                           Message(msg::ToggleGroupCollapsed{id}), color, look.s)})
                .align_items(gui::Align::Center))
            .style(ui::tab_chip_style(color, text_color, flags));
    return banded_entry(std::move(chip), color, band, underline, look.accent, look.s);
}

} // namespace

// Sources in order of precedence: the tab's own title, a host_tabs entry for its id, then the
// document in its focused pane. Returns nothing if the index is out of range or the pane or
// document can't be found, so callers must handle a missing title.
std::optional<std::string> tab_title(const EditorApp& editor, std::size_t index) {
    const auto& entries = editor.tabs.entries();
    if (index >= entries.size())
        return std::nullopt;
    const auto& tab = entries[index].item;
    if (!tab.title.empty())
        return tab.title;
    if (auto host = editor.host_tabs.find(entries[index].id); host != editor.host_tabs.end())
        return host->second;
    const auto* pane = tab.panes.find(tab.focused);
    if (!pane)
        return std::nullopt;
    auto doc = editor.documents.find(pane->document);
    if (doc == editor.documents.end())
        return std::nullopt;
    std::string title = doc->second.display_name();
    // The modified mark is added to document names only; an explicit title or a host_tabs entry
    // has already been returned unmarked.
    if (!doc->second.is_bytes() && doc->second.is_modified())
        title += "*";
    return title;
}

// The group's colour beats a colour stored for the tab, which beats the default by position. That
// default follows the index, so an unassigned tab can change colour when it moves. An index out of
// range still yields a colour.
gui::Color tab_color(const EditorApp& editor, std::size_t index) {
    if (auto group = group_of(editor, index))
        return palette_color(editor.theme.group_colors, editor.tabs.group(*group)->color_slot);
    const auto& entries = editor.tabs.entries();
    if (index < entries.size())
        if (auto slot = editor.tab_colors.find(entries[index].id); slot != editor.tab_colors.end())
            return palette_color(editor.theme.tab_palette, slot->second);
    return palette_color(editor.theme.tab_palette, index);
}

// Returns 1 for an item that stands alone, 2 for the first of a band, 3 for a middle one and 4 for
// the last. Three neighbours of one group get 2, 3, 4; a collapsed group between ungrouped tabs
// gets 1.
std::uint8_t band_position(bool in_band, bool joins_previous, bool joins_next) {
    if (!in_band || (!joins_previous && !joins_next))
        return 1;
    if (!joins_previous)
        return 2;
    return joins_next ? 3 : 4;
}

// The underline is stacked over the banded content instead of being added below it, so active and
// inactive entries share one layout.
Element banded_entry(Element content, gui::Color color, std::uint8_t band, bool underline, gui::Color underline_color,
                     float scale) {
    Element banded = gui::container<Message>(std::move(content))
                         .height(gui::Length::fixed(28.8f * scale))
                         .align_y(gui::Align::Center)
                         .style(ui::band_style(color, band));
    if (!underline)
        return banded;
    return gui::stack<Message>({std::move(banded), ui::tab_underline<Message>(true, underline_color)});
}

// The field displays editor.rename->text and reports each edit as a message, so typed text stays
// only if the handler stores it there.
Element rename_field(const EditorApp& editor, float size) {
    // The colours are copied into locals because the style callback captures them by value and may
    // run after this function has returned.
    const gui::Color fg = ui::to_gui(editor.theme.fg);
    const gui::Color surface = ui::to_gui(editor.theme.surface);
    const gui::Color accent = ui::to_gui(editor.theme.accent);
    return ui::ignore_application_command_text<Message>(
        gui::text_input<Message>("", editor.rename ? editor.rename->text : std::string())
            .id(gui::Id("editor-strip-rename"))
            .on_input([](std::string text) { return Message(msg::RenameInputChanged{std::move(text)}); })
            .on_submit(Message(msg::CommitRename{}))
            .size(size)
            .padding(2)
            .width(gui::Length::fixed(12 * size))
            .style([=](gui::TextInputStatus status) { return ui::text_field(surface, accent, fg, status); }));
}

Element tab_strip(const EditorApp& editor) {
    const StripLook look(editor);
    const auto items = editor.tabs.visible_items();
    const auto active_position = editor.tabs.active_visible_position();
    auto row = gui::row<Message>().align_items(gui::Align::Center);
    for (std::size_t p = 0; p < items.size(); ++p) {
        const auto group = item_group(editor, items[p]);
        const auto previous = p > 0 ? item_group(editor, items[p - 1]) : std::nullopt;
        const auto next = p + 1 < items.size() ? item_group(editor, items[p + 1]) : std::nullopt;
        // The check on group matters: two ungrouped neighbours both hold nullopt, which compare
        // equal and would otherwise count as joined.
        const bool joins_previous = group && previous == group;
        const bool joins_next = group && next == group;
        std::optional<gui::Color> gap_band;
        // Only a gap with members of the same group on both sides is coloured; the gap before a
        // group's first item stays plain.
        if (joins_previous)
            gap_band = palette_color(editor.theme.group_colors, editor.tabs.group(*group)->color_slot);
        row.push(drop_gap(editor, look, gap_band, p, 8 * look.s));
        const std::uint8_t band = band_position(group.has_value(), joins_previous, joins_next);
        Element item = std::holds_alternative<ui::tabs::item::Tab>(items[p])
                           ? tab_item(editor, look, std::get<ui::tabs::item::Tab>(items[p]).index, band)
                           : group_item(editor, look, items[p], band);
        // Wraps the active item in a container with a fixed id, so it can be addressed inside the
        // scroller. With no active position the comparison is false for each item.
        if (active_position == p)
            item = gui::container<Message>(std::move(item)).id(gui::Id("editor-tab-strip-active"));
        row.push(std::move(item));
    }
    // The position after the last item. It is wider than the 8-unit gaps, which gives a larger
    // area for dropping at the end.
    row.push(drop_gap(editor, look, std::nullopt, items.size(), 48 * look.s));
    row.push(Element(gui::horizontal_space()));
    // The scrollbar has no width, so the strip's position is moved through the wheel, arrow and
    // edge zone messages instead.
    Element scroller = gui::scrollable<Message>(Element(std::move(row)))
                           .id(gui::Id("editor-tab-strip"))
                           .direction(gui::ScrollDirection::Horizontal)
                           .scrollbar_width(0)
                           .width(gui::Length::fill())
                           .height(gui::Length::shrink());
    Element wheel = gui::mouse_area<Message>(std::move(scroller)).on_scroll([](gui::ScrollDelta d) {
        // Both axes are added, so an ordinary vertical wheel moves the strip sideways. The sign is
        // flipped to match the arrow buttons, where positive means right: a line delta of -1
        // becomes +60, a pixel delta of -15 becomes +15.
        const float sum = d.x + d.y;
        return Message(msg::TabStripScrolled{d.unit == gui::ScrollDelta::Unit::Lines ? -60.0f * sum : -sum});
    });
    Element zones = ui::strip_edge_zones<Message>(
        [](float step, bool inside) {
            return Message(msg::StripEdgeZone{static_cast<std::int64_t>(step), inside});
        },
        28.8f * look.s);
    Element strip = gui::stack<Message>({std::move(wheel), std::move(zones)})
                        .width(gui::Length::fill())
                        .height(gui::Length::shrink());
    gui::ContainerStyle background;
    background.background = look.background;
    // The new-tab and arrow buttons are siblings of the strip, outside the scroller, so they stay
    // in place while the tabs move.
    return gui::container<Message>(
               gui::row<Message>(
                   {std::move(strip), ui::icon_button<Message>("+", Message(msg::NewTab{}), look.active_text, look.s),
                    ui::icon_button<Message>("‹", Message(msg::TabStripScrolled{-240}), look.active_text, look.s),
                    ui::icon_button<Message>("›", Message(msg::TabStripScrolled{240}), look.active_text, look.s)})
                   .align_items(gui::Align::Center)
                   .height(gui::Length::shrink()))
        .width(gui::Length::fill())
        .height(gui::Length::shrink())
        .style(background);
}

// Returns nothing while no drag is running, while the pointer is still near the press point, or
// when the dragged group or title can't be found.
std::optional<Element> drag_ghost(const EditorApp& editor) {
    if (!editor.strip_drag)
        return std::nullopt;
    const auto& drag = *editor.strip_drag;
    // A press becomes a visible drag only after more than 5 units on one axis: a move of (5, 5)
    // shows nothing, (6, 0) does.
    if (std::fabs(editor.pointer.x - drag.pressed_at.x) <= 5 && std::fabs(editor.pointer.y - drag.pressed_at.y) <= 5)
        return std::nullopt;
    std::string label;
    gui::Color tint;
    if (drag.group) {
        const auto* group = editor.tabs.group(drag.id);
        if (!group)
            return std::nullopt;
        label = group->name;
        tint = palette_color(editor.theme.group_colors, group->color_slot);
    } else {
        auto title = tab_title(editor, drag.id);
        if (!title)
            return std::nullopt;
        label = *title;
        tint = tab_color(editor, drag.id);
    }
    // Infinity means no limit, so the ghost is still drawn while the region's size is unknown.
    const float width = editor.region_size ? editor.region_size->first : std::numeric_limits<float>::infinity();
    const float height = editor.region_size ? editor.region_size->second : std::numeric_limits<float>::infinity();
    return ui::drag_ghost<Message>(label, tint, ui::to_gui(editor.theme.surface), gui::Font{}, editor.pointer.x,
                                   editor.pointer.y, width, height);
}

} // namespace editor::render
