// The static menu table and the enabled predicates.

#include <editor/app/editor_app.hpp>
#include <editor/modes/basic.hpp>
#include <editor/modes/menu.hpp>

#include <array>

namespace editor::modes::menu {

namespace {

bool active_text(const app::EditorApp& app) {
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_document().text() != nullptr;
}

bool always(const app::EditorApp&) {
    return true;
}
bool text_doc(const app::EditorApp& app) {
    return active_text(app);
}
bool text_editable(const app::EditorApp& app) {
    return active_text(app) && !app.active_document().read_only;
}
bool can_complete(const app::EditorApp& app) {
    return text_editable(app) &&
           (app.keymap_profile != app::KeymapProfile::Vim || app.active_pane().vim_mode == app::VimMode::Insert);
}
bool basic_editable(const app::EditorApp& app) {
    return text_editable(app) && basic::is_basic(app.active_document());
}
bool can_reload(const app::EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return false;
    const auto& document = app.active_document();
    return document.path.has_value() && !document.is_modified();
}
bool has_file(const app::EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return false;
    const auto& document = app.active_document();
    return document.path.has_value() && !document.revision_view;
}
bool has_active_file(const app::EditorApp& app) {
    return app.active_file_path().has_value();
}
bool in_diff(const app::EditorApp& app) {
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_pane().compare_role.has_value();
}
bool comparing(const app::EditorApp& app) {
    return app.comparison.has_value();
}
// The workspace entries act on the editor's own explorer, which a host that brings its own never creates.
bool has_explorer(const app::EditorApp& app) {
    return app.explorer.has_value();
}
bool reveals_active_file(const app::EditorApp& app) {
    return has_explorer(app) && has_active_file(app);
}
bool never(const app::EditorApp&) {
    return false;
}
bool many_tabs(const app::EditorApp& app) {
    return app.tabs.size() > 1;
}
bool has_previous(const app::EditorApp& app) {
    return !app.tabs.empty() && app.tabs.active() > 0;
}
bool has_next(const app::EditorApp& app) {
    return app.tabs.active() + 1 < app.tabs.size();
}
bool in_group(const app::EditorApp& app) {
    return !app.tabs.empty() && app.tabs.entries()[app.tabs.active()].group.has_value();
}

constexpr MenuEntry sep{};

constexpr std::array file_menu{
    MenuEntry{"New Window", always, "\u21E7\u2318N", "\u21E7\u2318N", 0},
    MenuEntry{"Open\u2026", always, "\u2318O", "\u2318O", 2},
    MenuEntry{"Reload from Disk", can_reload, "", "", 3},
    sep,
    MenuEntry{"Save", text_editable, ":w", "\u2318S", 4},
    MenuEntry{"Save As\u2026", text_editable, "", "\u21E7\u2318S", 5},
    sep,
    MenuEntry{"Close Pane", always, ":q", "\u2318W", 6},
    MenuEntry{"Quit", always, "", "", 7},
};

// The workspace entries need a bound workspace, which only a standalone editor with an explorer has.
constexpr std::array workspace_menu{
    MenuEntry{"New Workspace", has_explorer, "", "", 8},
    MenuEntry{"Rename Workspace\u2026", never, "", "", 9},
    MenuEntry{"Previous Workspace", never, "", "", 14},
    MenuEntry{"Next Workspace", never, "", "", 15},
    sep,
    MenuEntry{"Add Folder\u2026", never, "", "", 10},
    MenuEntry{"Remove Selected Folder", never, "", "", 11},
    MenuEntry{"Move Folder Up", never, "", "", 12},
    MenuEntry{"Move Folder Down", never, "", "", 13},
    sep,
    MenuEntry{"Refresh", never, "", "", 16},
    MenuEntry{"Reveal Active File", reveals_active_file, "", "", 23},
    MenuEntry{"Pin / Unpin Active File", has_active_file, "", "", 24},
};

constexpr std::array edit_menu{
    MenuEntry{"Undo", text_editable, "u", "\u2318Z", 25},
    MenuEntry{"Redo", text_editable, "Ctrl+R", "\u21E7\u2318Z", 26},
    sep,
    MenuEntry{"Cut", text_editable, "\u2318X", "\u2318X", 27},
    MenuEntry{"Copy", text_doc, "\u2318C", "\u2318C", 28},
    MenuEntry{"Paste", text_editable, "\u2318V", "\u2318V", 29},
    sep,
    MenuEntry{"Indent", text_editable, ">", "Tab", 30},
    MenuEntry{"Outdent", text_editable, "<", "Shift+Tab", 31},
    sep,
    MenuEntry{"Complete Word", can_complete, "Ctrl+P", "Ctrl+P", 32},
    sep,
    MenuEntry{"Renumber BASIC Lines", basic_editable, ":renumber", "", 33},
};

constexpr std::array selection_menu{
    MenuEntry{"Select All", text_doc, "\u2318A", "\u2318A", 34},
    MenuEntry{"Select Line", text_doc, "V", "\u21E7\u2318L", 35},
};

constexpr std::array find_menu{
    MenuEntry{"Find\u2026", text_doc, "/", "\u2318F", 36},
    MenuEntry{"Find Next", text_doc, "n", "\u2318G", 37},
    MenuEntry{"Find Previous", text_doc, "N", "\u21E7\u2318G", 38},
    MenuEntry{"Replace\u2026", text_editable, ":s/", "\u2325\u2318F", 39},
    sep,
    MenuEntry{"Go to Line\u2026", text_doc, "", "\u2318L", 40},
    MenuEntry{"Set Mark\u2026", text_doc, "m{letter}", "\u2325\u2318M", 41},
    MenuEntry{"Jump to Mark\u2026", text_doc, "`{letter}", "\u2325\u2318J", 42},
};

constexpr std::array view_menu{
    MenuEntry{"Split Left/Right", always, ":vsp", "\u2318\\", 43},
    MenuEntry{"Split Top/Bottom", always, ":sp", "\u21E7\u2318\\", 44},
    MenuEntry{"Next Pane", always, "Ctrl+W", "\u2325\u2318\u2192", 45},
    MenuEntry{"Third-Party Licences", always, "", "", 64},
    MenuEntry{"About Tamlore Editor", always, "", "", 65},
    sep,
    MenuEntry{"Markdown Preview", text_doc, ":preview", "", 46},
    sep,
    MenuEntry{"Git Diff", text_doc, ":gdiff", "\u21E7\u2318D", 47},
    MenuEntry{"Git Diff (staged)", text_doc, ":gdiff staged", "", 48},
    MenuEntry{"Git Diff (unstaged)", text_doc, ":gdiff unstaged", "", 49},
    MenuEntry{"Next Change", in_diff, "]c", "F7", 50},
    MenuEntry{"Previous Change", in_diff, "[c", "Shift+F7", 51},
    MenuEntry{"Revert Change", in_diff, "dc", "Alt+F7", 52},
    sep,
    MenuEntry{"Compare Against\u2026", always, ":compare", "", 17},
    MenuEntry{"Next Changed File", comparing, "", "", 18},
    MenuEntry{"Previous Changed File", comparing, "", "", 19},
    MenuEntry{"Open Changed File", comparing, "", "", 20},
    MenuEntry{"Refresh Comparison", comparing, "", "", 21},
    MenuEntry{"Close Comparison", comparing, "", "", 22},
    sep,
    MenuEntry{"Toggle Soft Wrap", always, "", "", 53},
    sep,
    MenuEntry{"Toggle Fold", text_doc, "za", "", 54},
    MenuEntry{"Fold All", text_doc, "zM", "", 55},
    MenuEntry{"Unfold All", text_doc, "zR", "", 56},
    MenuEntry{"Next Fold", text_doc, "zj", "", 57},
    MenuEntry{"Previous Fold", text_doc, "zk", "", 58},
    sep,
    MenuEntry{"Zoom In", always, "\u2318+", "\u2318+", 59},
    MenuEntry{"Zoom Out", always, "\u2318-", "\u2318-", 60},
    MenuEntry{"Reset Zoom", always, "\u23180", "\u23180", 61},
    sep,
    MenuEntry{"Settings\u2026", always, "\u2318,", "\u2318,", 62},
    MenuEntry{"Help", always, "\u2318/", "\u2318/", 63},
};

constexpr std::array tabs_menu{
    MenuEntry{"New Tab", always, "\u2318T", "\u2318T", 1},
    MenuEntry{"Close Tab", always, ":tabc", "", 66},
    MenuEntry{"Next Tab", many_tabs, "\u2318]", "\u2318]", 67},
    MenuEntry{"Previous Tab", many_tabs, "\u2318[", "\u2318[", 68},
    sep,
    MenuEntry{"Group with Previous Tab", has_previous, "", "", 70},
    MenuEntry{"Group with Next Tab", has_next, "", "", 71},
    MenuEntry{"Ungroup Tab", in_group, "", "", 72},
    MenuEntry{"Rename Group\u2026", in_group, "", "", 73},
    MenuEntry{"Collapse / Expand Group", in_group, "", "", 69},
    sep,
    MenuEntry{"Rename File\u2026", has_file, "F2", "F2", 74},
    MenuEntry{"Tab Colour\u2026", always, "", "", 75},
};

constexpr std::array<Menu, 7> menus{{
    {"File", file_menu},
    {"Workspace", workspace_menu},
    {"Edit", edit_menu},
    {"Selection", selection_menu},
    {"Find", find_menu},
    {"View", view_menu},
    {"Tabs", tabs_menu},
}};

} // namespace

std::span<const Menu> table() {
    return menus;
}

const MenuEntry* entry_for(std::uint8_t command) {
    if (command == kSeparator)
        return nullptr;
    for (const Menu& m : menus)
        for (const MenuEntry& e : m.entries)
            if (e.command == command)
                return &e;
    return nullptr;
}

bool is_enabled(const app::EditorApp& app, std::uint8_t command) {
    const MenuEntry* entry = entry_for(command);
    if (entry == nullptr || entry->enabled == nullptr)
        return false;
    if (!app.tabs.empty() && app.active_is_host_tab()) {
        bool allowed =
            command <= 2 || (command >= 6 && command <= 24) || (command >= 59 && command <= 73) || command == 75;
        if (!allowed)
            return false;
    }
    return entry->enabled(app);
}

} // namespace editor::modes::menu
