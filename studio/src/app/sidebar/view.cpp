/*
 * Puts the sidebar column together: the tab strip on top, then the parts that go with the current
 * panel, then its tree or a line of text. sidebar_view drives it, and body draws whatever
 * panel_tree returns for the selected panel. The tab strip and the Explorer's toolbar compute
 * their own widths from font and padding numbers, because they decide what to show before anything
 * is laid out. toolbar_state and detachable_folder work out from the Explorer's selection which
 * buttons may act. The view functions read the app and change nothing in it; actions leave as
 * messages.
 */
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/sidebar/view_parts.hpp>

#include <studio/app/workbench/workbench.hpp>
#include <studio/project/bookmark_pins.hpp>
#include <studio/project/explorer_folders.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/icons/icon.hpp>
#include <ui/icons/tinted.hpp>

#include <core/utf8.hpp>

#include <editor/workspace/bookmark_labels.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <utility>

namespace studio::app::sidebar {
namespace fs = std::filesystem;

namespace {

using Element = gui::Element<Message>;
using ui::icons::Icon;

gui::LineHeight line_13() {
    return gui::LineHeight::relative(1.3f);
}

// The order has to agree with the numeric values of SidebarPanel: tab_strip_fraction uses a
// panel's value as an index into positions measured in this order.
constexpr std::pair<std::string_view, SidebarPanel> sidebar_tab_labels[] = {
    {"Explorer", SidebarPanel::Explorer}, {"Docs", SidebarPanel::Docs}, {"Outline", SidebarPanel::Outline}};

// One glyph at size 16, rounded up, plus the button's padding on both sides. The strip's measure
// and the arrows' containers both use it, so the room set aside is the room taken.
float tab_arrow_width(float s) {
    return std::ceil(0.602f * 16 * s) + 2 * ui::round_padding(6 * s);
}

// Where each tab lies along the strip's content (the labels are set in the embedded monospace face), how wide
// the content is and how much of it the column shows.
struct TabStripMeasure {
    float starts[3] = {};
    float ends[3] = {};
    float content = 0;
    float shown = 0;
    bool arrows = false;
};

// Adds up widths at 0.602 of the font size per character, 10 of padding on each side of a label
// and 8 between tabs, the same figures as in sidebar_tab and tab_strip. At scale 1 a character is
// 9.632 wide: Explorer runs from 0 to 97.1, Docs from 105.1 to 163.6 and Outline from 171.6 to
// 259.0. size() counts bytes, which equals characters as long as the labels are ASCII.
TabStripMeasure measure_tab_strip(float sidebar_width, float s) {
    TabStripMeasure m;
    float x = 0;
    for (std::size_t i = 0; i < std::size(sidebar_tab_labels); ++i) {
        if (i > 0)
            x += 8 * s;
        m.starts[i] = x;
        x += 0.602f * 16 * s * static_cast<float>(sidebar_tab_labels[i].first.size()) + 2 * 10 * s;
        m.ends[i] = x;
    }
    m.content = x;
    const float padding = 2 * 8 * s;
    // The 8 on either side of the strip counts too, and half a pixel of slack keeps rounding from
    // bringing the arrows out. At scale 1 the tabs need 259 + 16 = 275, so a 240 sidebar gets
    // arrows and a 280 one does not.
    m.arrows = m.content + padding > sidebar_width + 0.5f;
    // Arrows take their width from the tabs. In a very narrow sidebar the difference would fall
    // below zero, so it stops there.
    m.shown = std::max(sidebar_width - padding - (m.arrows ? 2 * tab_arrow_width(s) : 0.0f), 0.0f);
    return m;
}

Element tab_strip(const StudioApp& app, float s) {
    const auto& theme = app.theme;
    auto tabs = gui::row<Message>().spacing(8 * s).padding(gui::Padding{4 * s, 0, 4 * s, 0});
    for (const auto& [label, panel] : sidebar_tab_labels)
        tabs.push(sidebar_tab(theme, std::string(label), app.sidebar_panel == panel, panel, s));
    Element strip = gui::scrollable<Message>(Element(tabs))
                        .id(gui::Id("studio-sidebar-tabs"))
                        .direction(gui::ScrollDirection::Horizontal)
                        .scrollbar_width(0)
                        .width(gui::Length::shrink())
                        .height(gui::Length::shrink());
    // Both wheel axes are added, so an ordinary vertical wheel moves the strip sideways. Line
    // steps count as 60 each and pixel steps as they are. The sign is turned round: a sum of -1
    // line becomes 60, the same direction as the right arrow's 240.
    Element wheel = gui::mouse_area<Message>(std::move(strip)).on_scroll([](gui::ScrollDelta d) {
        const float sum = d.x + d.y;
        const float dx = d.unit == gui::ScrollDelta::Unit::Lines ? -sum * 60 : -sum;
        return Message(msg::SidebarTabsScrolled{dx});
    });
    const gui::Color accent = ui::to_gui(theme.accent);
    // The arrows keep their room (fixed lengths are laid out first); the strip shows what is left of the tabs,
    // and the arrows sit right after it rather than at the column's far edge.
    const float arrow_width = tab_arrow_width(s);
    const auto arrow = [&](const char* glyph, float dx) {
        return Element(
            gui::container<Message>(ui::icon_button<Message>(glyph, Message(msg::SidebarTabsScrolled{dx}), accent, s))
                .width(gui::Length::fixed(arrow_width)));
    };
    // Where the three tabs fit the column they show alone; the arrows come only when some tab is out of sight.
    auto strip_row = gui::row<Message>({std::move(wheel)});
    if (measure_tab_strip(app.sidebar_width, s).arrows) {
        strip_row.push(arrow("‹", -240));
        strip_row.push(arrow("›", 240));
    }
    // The strip is as tall as its tabs: it takes no share of the column's height from the panel below.
    return strip_row.align_items(gui::Align::Center)
        .padding(gui::Padding{0, 8 * s, 0, 8 * s})
        .width(gui::Length::fill())
        .height(gui::Length::shrink());
}

Element toolbar_button(const StudioApp& app, Icon icon, std::string tip, std::optional<Message> message, float s) {
    return explorer_toolbar(app.theme, icon, std::move(tip), std::move(message), s);
}

Element explorer_toolbar_row(const StudioApp& app, float s) {
    const ToolbarState state = toolbar_state(app);
    // Gives a button its message if the action applies now and no message otherwise, so the button
    // stays in its place either way and the toolbar does not shift with the selection.
    auto when = [](bool enabled, Message m) { return enabled ? std::optional<Message>(std::move(m)) : std::nullopt; };
    const bool selected_is_entry = state.entry_selected;
    const bool pinned = state.pinned;
    const bool detachable = state.detachable;
    const auto row = [] {
        return gui::row<Message>().spacing(2).padding(gui::Padding{2, 6, 2, 6}).align_items(gui::Align::Center);
    };
    // Two groups, the entry's buttons then the folders' after a gap of 8.
    std::vector<Element> entry_buttons;
    entry_buttons.push_back(toolbar_button(app, Icon::FilePlus, "New File", Message(msg::ExplorerNewFile{}), s));
    entry_buttons.push_back(toolbar_button(app, Icon::FolderPlus, "New Folder", Message(msg::ExplorerNewFolder{}), s));
    entry_buttons.push_back(
        toolbar_button(app, Icon::FilePen, "Rename", when(selected_is_entry, msg::ExplorerRename{}), s));
    entry_buttons.push_back(
        toolbar_button(app, Icon::Trash, "Delete", when(selected_is_entry, msg::ExplorerDelete{}), s));
    entry_buttons.push_back(toolbar_button(app, pinned ? Icon::BookmarkCheck : Icon::Bookmark,
                                           pinned ? "Unpin" : "Pin to this project",
                                           when(selected_is_entry, msg::ExplorerTogglePin{}), s));
    entry_buttons.push_back(toolbar_button(app, Icon::RefreshCw, "Refresh", Message(msg::ExplorerRefresh{}), s));
    std::vector<Element> folder_buttons;
    folder_buttons.push_back(toolbar_button(app, Icon::FolderInput, "Add Folder to Explorer",
                                            Message(msg::ExplorerFolders{project::explorer_folders::Add{}}), s));
    folder_buttons.push_back(toolbar_button(app, Icon::FolderMinus, "Remove Folder from Explorer",
                                            when(detachable, msg::ExplorerFolders{project::explorer_folders::Remove{}}),
                                            s));
    // Each button is its icon and padding wide. Where the sidebar is too narrow for both groups in one row (the
    // default 240 pixels is: the row takes about 260), the folders' buttons go to a second row, so that every
    // button stays in reach; narrower still, each row takes the buttons it has room for.
    const float button = 16 * s + 2 * ui::round_padding(6 * s);
    const float room = app.sidebar_width - 2 * 6;
    // Tests whether count buttons fit in one row, with 2 between neighbours and any further gap
    // added. The guard on zero keeps count - 1 from wrapping round, as count is unsigned.
    const auto fits = [&](std::size_t count, float gap) {
        return static_cast<float>(count) * button + static_cast<float>(count > 0 ? count - 1 : 0) * 2 + gap <= room;
    };
    // The spacer between the groups is 8 wide and, being one more item in the row, brings one more
    // spacing of 2. If a button is 28 wide, the eight of them take 224 + 14 + 10 = 248, more than
    // the 228 a 240 sidebar leaves, so the groups are split.
    if (fits(entry_buttons.size() + folder_buttons.size(), 8 + 2)) {
        auto bar = row();
        for (auto& b : entry_buttons)
            bar.push(std::move(b));
        bar.push(Element(gui::space().width(gui::Length::fixed(8))));
        for (auto& b : folder_buttons)
            bar.push(std::move(b));
        return bar;
    }
    auto rows = gui::column<Message>();
    // Starts at 1, so the loop below moves forward even where not a single button fits. With
    // buttons 28 wide and a room of 228, seven fit (196 + 12 = 208) and eight do not (224 + 14 =
    // 238), which gives the six entry buttons one row and the folders' two another.
    std::size_t per_row = 1;
    while (fits(per_row + 1, 0))
        ++per_row;
    // Rows are filled group by group, so the folders' buttons start a new row even when the last
    // entry row has space left.
    for (auto* group : {&entry_buttons, &folder_buttons}) {
        for (std::size_t i = 0; i < group->size(); i += per_row) {
            auto bar = row();
            for (std::size_t j = i; j < std::min(i + per_row, group->size()); ++j)
                bar.push(std::move((*group)[j]));
            rows.push(Element(std::move(bar)));
        }
    }
    return rows;
}

// Lists the bookmarks with their move and unpin buttons. It dereferences the project for its root,
// so it may be called only while a project is open; sidebar_view checks that first.
Element pinned_section(const StudioApp& app, float s) {
    const auto& theme = app.theme;
    const float t = app.font_size;
    auto column = gui::column<Message>().width(gui::Length::fill());
    column.push(gui::container<Message>(Element(gui::text("PINNED").size(0.75f * t).color(ui::to_gui(theme.muted))))
                    .padding(gui::Padding{2, 8, 2, 8}));
    const auto lookup = project::bookmarks::root_lookup(app.project->root);
    const auto labels = editor::workspace::display_labels(app.bookmarks, lookup);
    const auto& entries = app.bookmarks.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& bookmark = entries[i];
        const bool selected = i == app.sidebar.bookmark_cursor;
        const auto* found = app.bookmarks.get(bookmark.id);
        // A bookmark that no longer resolves against the project's root stays in the list, but
        // muted, even when it is the selected one.
        const bool resolves = found && editor::workspace::resolve(*found, lookup).has_value();
        const gui::Color colour = ui::to_gui(!resolves ? theme.muted : selected ? theme.accent : theme.fg);
        // Labels are matched to entries by position; an entry without one gets an empty label
        // instead of a read past the end.
        const std::string label = i < labels.size() ? labels[i] : std::string();
        const Icon icon =
            bookmark.kind == project::bookmarks::BookmarkKind::Folder ? Icon::Folder : ui::icons::for_path(label);
        Element body =
            gui::container<Message>(
                Element(gui::row<Message>({Element(ui::icons::tinted(icon, colour, t)),
                                           Element(gui::text(label).size(t).line_height(line_13()).color(colour))})
                            .spacing(4 * s)
                            .align_items(gui::Align::Center)))
                .padding(gui::Padding{1, 8, 1, 8})
                .width(gui::Length::fill())
                .style(bookmark_rows(theme, selected))
                .id(gui::Id(fmt::format("studio-bookmark-{}", i)));
        // The press area covers the icon and label only. The three buttons are its neighbours in
        // the row, not its children, so pressing one does not also press the bookmark.
        Element target = gui::mouse_area<Message>(std::move(body))
                             .on_press(Message(msg::BookmarkPressed{i}))
                             .on_double_click(Message(msg::BookmarkDoubleClicked{i}))
                             .interaction(gui::CursorShape::Pointer);
        auto button = [&](Icon glyph, gui::Color tint, std::string tip, Message m) {
            return ui::tooltip<Message>(ui::icons::icon_button<Message>(glyph, std::move(m), tint, s), std::move(tip),
                                        theme, gui::Placement::Left);
        };
        // Moving and unpinning name the bookmark by its id, whereas presses above carry its
        // position in the list.
        column.push(
            gui::row<Message>(
                {std::move(target),
                 button(Icon::MoveUp, ui::to_gui(theme.muted), "Move up", msg::BookmarkMoved{bookmark.id, -1}),
                 button(Icon::MoveDown, ui::to_gui(theme.muted), "Move down", msg::BookmarkMoved{bookmark.id, 1}),
                 button(Icon::X, ui::to_gui(theme.danger), "Unpin — the file stays",
                        msg::BookmarkUnpinned{bookmark.id})})
                .align_items(gui::Align::Center)
                .width(gui::Length::fill()));
    }
    return column;
}

// Typing, clearing and the Search button all send DocsQueryChanged: with the new text, with an
// empty text, and with the current query once more.
Element docs_search_row(const StudioApp& app, float s) {
    const auto& theme = app.theme;
    const std::string& query = app.sidebar.docs_query;
    auto input =
        gui::text_input<Message>("Search documentation…", query)
            .size(12 * s)
            .on_input([](std::string text) { return Message(msg::DocsQueryChanged{std::move(text)}); })
            .style([surface = ui::to_gui(theme.surface), accent = ui::to_gui(theme.accent), fg = ui::to_gui(theme.fg)](
                       gui::TextInputStatus status) { return ui::text_field(surface, accent, fg, status); });
    Element field = ui::clearable_field<Message>(std::move(input), !query.empty(), Message(msg::DocsQueryChanged{""}),
                                                 ui::to_gui(theme.fg), 4, 6, s);
    Element search = ui::accent_button<Message>("Search", ui::to_gui(theme.accent), s)
                         .on_press(Message(msg::DocsQueryChanged{query}));
    return gui::row<Message>({std::move(field), std::move(search)})
        .spacing(6)
        .padding(gui::Padding{4, 8, 4, 8})
        .align_items(gui::Align::Center)
        .width(gui::Length::fill());
}

// A panel without a tree and one whose tree has no rows are treated alike: the text from
// empty_text, or an empty space that still fills the column when there is none.
Element body(const StudioApp& app) {
    const auto& theme = app.theme;
    const float t = app.font_size;
    const StudioTree* tree = panel_tree(app);
    if (!tree || tree->rows().empty()) {
        auto text = empty_text(app);
        if (!text)
            return Element(gui::space().width(gui::Length::fill()).height(gui::Length::fill()));
        return gui::container<Message>(Element(gui::text(*text).size(t).color(ui::to_gui(theme.muted))))
            .padding(8)
            .width(gui::Length::fill())
            .height(gui::Length::fill());
    }
    return tree_rows(app, *tree);
}

} // namespace

// How far the strip must be scrolled to show a panel's tab, from 0 at the start to 1 at the end.
// At scale 1 with 140 of the 259 shown, the range is 119; Docs ends at 163.6, so it needs 23.6, a
// fraction of about 0.2. Explorer starts at 0 and always gives 0.
float tab_strip_fraction(float sidebar_width, float s, SidebarPanel panel) {
    const TabStripMeasure m = measure_tab_strip(sidebar_width, s);
    const float range = m.content - m.shown;
    // Nothing to scroll, and it keeps the division below away from a range of zero.
    if (range <= 0.5f)
        return 0;
    const auto i = static_cast<std::size_t>(panel);
    // The least scroll from the strip's start that shows the tab whole; the last tab takes the strip's end.
    const float offset = std::clamp(m.ends[i] - m.shown, 0.0f, std::min(m.starts[i], range));
    return i + 1 == std::size(sidebar_tab_labels) ? 1.0f : offset / range;
}

// Returns the current panel's tree, or null while that panel has none yet. The pointer leads into
// the sidebar state, so it holds only until that tree is replaced, as a new outline does.
const StudioTree* panel_tree(const StudioApp& app) {
    const auto& state = app.sidebar;
    switch (app.sidebar_panel) {
    case SidebarPanel::Explorer:
        return state.explorer ? &state.explorer->tree : nullptr;
    case SidebarPanel::Docs:
        return state.docs_tree ? &*state.docs_tree : nullptr;
    case SidebarPanel::Outline:
        return state.outline_tree ? &*state.outline_tree : nullptr;
    }
    return nullptr;
}

// Reuses the const version so that the choice of tree is written once. Casting const away is
// allowed here because the app came in as non-const.
StudioTree* panel_tree(StudioApp& app) {
    return const_cast<StudioTree*>(panel_tree(std::as_const(app)));
}

// The folder that Remove Folder from Explorer would act on, if there is one. Without an open
// project or an Explorer there is none; otherwise the selected row's path and depth, or no row at
// all, go to explorer_folders::detachable together with whether the Explorer is on show.
std::optional<fs::path> detachable_folder(const StudioApp& app) {
    const auto& explorer = app.sidebar.explorer;
    if (!explorer || !app.has_project())
        return std::nullopt;
    std::optional<project::explorer_folders::SelectedRow> row;
    if (auto selected = explorer->selected())
        if (auto path = explorer->path_of(*selected))
            row = project::explorer_folders::SelectedRow{*path, explorer->tree.rows()[*selected].depth};
    const bool shown = app.sidebar_visible && app.sidebar_panel == SidebarPanel::Explorer;
    return project::explorer_folders::detachable(shown, &*app.project, row);
}

// Without an Explorer all the flags keep their defaults. Pinned and detachable are looked up only
// with a project open, as both need its data.
ToolbarState toolbar_state(const StudioApp& app) {
    ToolbarState out;
    const auto& explorer = app.sidebar.explorer;
    if (!explorer)
        return out;
    auto selected = explorer->selected();
    std::optional<fs::path> path = selected ? explorer->path_of(*selected) : std::nullopt;
    // Rows at depth 0 do not count as entries, so Rename, Delete and Pin get no message while a
    // top-level row is selected.
    out.entry_selected = path && explorer->tree.rows()[*selected].depth > 0;
    if (app.has_project()) {
        // entry_selected comes first because it implies that path has a value; the dereference
        // after it relies on that.
        out.pinned =
            out.entry_selected && project::bookmarks::pinned(app.bookmarks, app.project->root, *path).has_value();
        out.detachable = detachable_folder(app).has_value();
    }
    return out;
}

// The order of the pushes is the order on screen. The toolbar and the pinned bookmarks need an
// open project, the latter at least one bookmark as well, and the search row belongs to Docs. The
// body comes last and fills the height the others leave.
Element sidebar_view(const StudioApp& app) {
    const float s = geometry::chrome_scale(app.font_size);
    auto column = gui::column<Message>().width(gui::Length::fill()).height(gui::Length::fill());
    column.push(tab_strip(app, s));
    if (app.sidebar_panel == SidebarPanel::Explorer && app.has_project()) {
        column.push(explorer_toolbar_row(app, s));
        if (!app.bookmarks.entries().empty())
            column.push(pinned_section(app, s));
    } else if (app.sidebar_panel == SidebarPanel::Docs) {
        column.push(docs_search_row(app, s));
    }
    column.push(body(app));
    return gui::container<Message>(Element(column))
        .width(gui::Length::fixed(app.sidebar_width))
        .height(gui::Length::fill())
        .style(gui::ContainerStyle{.background = ui::to_gui(app.theme.surface)});
}

} // namespace studio::app::sidebar
