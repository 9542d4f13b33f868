// The static menu table: each command's label, shortcuts, enabled predicate and the function it runs.

#include <editor/app/editor_app.hpp>
#include <editor/modes/basic.hpp>
#include <editor/modes/menu.hpp>

#include "../../app/menus/menu_commands.hpp"

#include <core/fatal.hpp>

#include <array>

namespace editor::modes::menu {

namespace {

using app::Command;
namespace commands = app::commands;

// The first two tests guard the third: the active document is looked up only when a tab exists and
// is not a host page. The text test then rules out byte documents.
bool active_text(const app::EditorApp& app) {
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_document().text() != nullptr;
}

// For commands with no condition of their own. Such an entry can still be disabled on a host page
// by is_enabled.
bool always(const app::EditorApp&) {
    return true;
}
// The editor's own settings dialog: a host shows its own Settings instead.
bool own_settings(const app::EditorApp& app) {
    // Follows the same test that makes menu_specs drop Licences and About, but this entry stays
    // visible and is only disabled.
    return standalone(app);
}
bool text_doc(const app::EditorApp& app) {
    return active_text(app);
}
// A read-only document fails here but passes text_doc, which is why Copy and Find use that one and
// Cut and Replace use this one.
bool text_editable(const app::EditorApp& app) {
    return active_text(app) && !app.active_document().read_only;
}
// In the vim profile completion is offered only while inserting; the standard profile has no such
// limit.
bool can_complete(const app::EditorApp& app) {
    return text_editable(app) &&
           (app.keymap_profile != app::KeymapProfile::Vim || app.active_pane().vim_mode == app::VimMode::Insert);
}
// The editable test comes first because it also proves that there is an active document to
// examine.
bool basic_editable(const app::EditorApp& app) {
    return text_editable(app) && basic::is_basic(app.active_document());
}
// Asks for a path to read from and for no unsaved changes. It does not ask for text, so a byte
// document with a path qualifies too.
bool can_reload(const app::EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return false;
    const auto& document = app.active_document();
    return document.path.has_value() && !document.is_modified();
}
// Unlike can_reload, this accepts unsaved changes, but it turns down a revision view even if that
// has a path.
bool has_file(const app::EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return false;
    const auto& document = app.active_document();
    return document.path.has_value() && !document.revision_view;
}
// Leaves the question of tabs and host pages to active_file_path, so it may be used without
// testing them first.
bool has_active_file(const app::EditorApp& app) {
    return app.active_file_path().has_value();
}
// Looks at the pane and not the document: the same document open in a plain pane does not count as
// a diff.
bool in_diff(const app::EditorApp& app) {
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_pane().compare_role.has_value();
}
// Depends on the app alone, so the comparison entries stay usable whatever kind of tab is active.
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
// Keeps an entry visible but disabled. The entry must stay in the table even so, since entry_for
// stops the program when a command has none.
bool never(const app::EditorApp&) {
    return false;
}
bool many_tabs(const app::EditorApp& app) {
    return app.tabs.size() > 1;
}
// The test for no tabs comes first so that active() is not relied on when there is nothing to
// point at.
bool has_previous(const app::EditorApp& app) {
    return !app.tabs.empty() && app.tabs.active() > 0;
}
// Written as an addition because size() - 1 would wrap to a huge number with no tabs. With 3 tabs,
// index 1 has a next tab and index 2 has none.
bool has_next(const app::EditorApp& app) {
    return app.tabs.active() + 1 < app.tabs.size();
}
// The empty test must stay in front: the entry is fetched by index, and without tabs that would
// read outside the list.
bool in_group(const app::EditorApp& app) {
    return !app.tabs.empty() && app.tabs.entries()[app.tabs.active()].group.has_value();
}

// A blank entry that draws a dividing line. Its other fields mean nothing, so code walking the
// table has to test separator() before using the command or the predicate.
constexpr MenuEntry sep{};

// Each row gives the label, the enabled predicate, the vim shortcut, the standard shortcut, the
// command and the function to run, in that order. The two shortcuts are neighbours of the same
// type, so swapping them compiles without complaint. Rows that work while a host page is active
// end in OnHostPage::Yes, and an empty shortcut shows none.
constexpr std::array file_menu{
    MenuEntry{"New Window", always, "\u21E7\u2318N", "\u21E7\u2318N", Command::NewWindow, commands::new_window,
              OnHostPage::Yes},
    MenuEntry{"Open\u2026", always, "\u2318O", "\u2318O", Command::Open, commands::open, OnHostPage::Yes},
    MenuEntry{"Reload from Disk", can_reload, "", "", Command::ReloadFromDisk, commands::reload_from_disk},
    sep,
    MenuEntry{"Save", text_editable, ":w", "\u2318S", Command::Save, commands::save},
    MenuEntry{"Save As\u2026", text_editable, "", "\u21E7\u2318S", Command::SaveAs, commands::save_as},
    sep,
    MenuEntry{"Close Pane", always, ":q", "\u2318W", Command::ClosePane, commands::close_pane, OnHostPage::Yes},
    MenuEntry{"Quit", always, "", "", Command::Quit, commands::quit, OnHostPage::Yes},
};

// The workspace entries need a bound workspace, which only a standalone editor with an explorer has.
constexpr std::array workspace_menu{
    MenuEntry{"New Workspace", has_explorer, "", "", Command::NewWorkspace, commands::new_workspace, OnHostPage::Yes},
    MenuEntry{"Rename Workspace\u2026", never, "", "", Command::RenameWorkspace, commands::rename_workspace,
              OnHostPage::Yes},
    MenuEntry{"Previous Workspace", never, "", "", Command::PreviousWorkspace, commands::previous_workspace,
              OnHostPage::Yes},
    MenuEntry{"Next Workspace", never, "", "", Command::NextWorkspace, commands::next_workspace, OnHostPage::Yes},
    sep,
    MenuEntry{"Add Folder\u2026", never, "", "", Command::AddFolder, commands::add_folder, OnHostPage::Yes},
    MenuEntry{"Remove Selected Folder", never, "", "", Command::RemoveSelectedFolder, commands::remove_selected_folder,
              OnHostPage::Yes},
    MenuEntry{"Move Folder Up", never, "", "", Command::MoveFolderUp, commands::move_folder_up, OnHostPage::Yes},
    MenuEntry{"Move Folder Down", never, "", "", Command::MoveFolderDown, commands::move_folder_down, OnHostPage::Yes},
    sep,
    MenuEntry{"Refresh", never, "", "", Command::Refresh, commands::refresh, OnHostPage::Yes},
    MenuEntry{"Reveal Active File", reveals_active_file, "", "", Command::RevealActiveFile,
              commands::reveal_active_file, OnHostPage::Yes},
    MenuEntry{"Pin / Unpin Active File", has_active_file, "", "", Command::PinActiveFile, commands::pin_active_file,
              OnHostPage::Yes},
};

// Copy needs only a text document, so it works on read-only text, while the entries that change
// text need an editable one. Shortcuts without ⌘, such as "u" or "Tab", are labels only:
// accelerator_chord makes no chord from them, so changing one here does not change what the key
// does.
constexpr std::array edit_menu{
    MenuEntry{"Undo", text_editable, "u", "\u2318Z", Command::Undo, commands::undo},
    MenuEntry{"Redo", text_editable, "Ctrl+R", "\u21E7\u2318Z", Command::Redo, commands::redo},
    sep,
    MenuEntry{"Cut", text_editable, "\u2318X", "\u2318X", Command::Cut, commands::cut},
    MenuEntry{"Copy", text_doc, "\u2318C", "\u2318C", Command::Copy, commands::copy},
    MenuEntry{"Paste", text_editable, "\u2318V", "\u2318V", Command::Paste, commands::paste},
    sep,
    MenuEntry{"Indent", text_editable, ">", "Tab", Command::Indent, commands::indent},
    MenuEntry{"Outdent", text_editable, "<", "Shift+Tab", Command::Outdent, commands::outdent},
    sep,
    MenuEntry{"Complete Word", can_complete, "Ctrl+P", "Ctrl+P", Command::CompleteWord, commands::complete_word},
    sep,
    MenuEntry{"Renumber BASIC Lines", basic_editable, ":renumber", "", Command::RenumberBasicLines,
              commands::renumber_basic_lines},
};

// Neither entry alters the text, so both are open to read-only documents.
constexpr std::array selection_menu{
    MenuEntry{"Select All", text_doc, "\u2318A", "\u2318A", Command::SelectAll, commands::select_all},
    MenuEntry{"Select Line", text_doc, "V", "\u21E7\u2318L", Command::SelectLine, commands::select_line},
};

// Searching, marks and jumps need only text; Replace is the one entry here that asks for an
// editable document.
constexpr std::array find_menu{
    MenuEntry{"Find\u2026", text_doc, "/", "\u2318F", Command::Find, commands::find},
    MenuEntry{"Find Next", text_doc, "n", "\u2318G", Command::FindNext, commands::find_next},
    MenuEntry{"Find Previous", text_doc, "N", "\u21E7\u2318G", Command::FindPrevious, commands::find_previous},
    MenuEntry{"Replace\u2026", text_editable, ":s/", "\u2325\u2318F", Command::Replace, commands::replace},
    sep,
    MenuEntry{"Go to Line\u2026", text_doc, "", "\u2318L", Command::GoToLine, commands::go_to_line},
    MenuEntry{"Set Mark\u2026", text_doc, "m{letter}", "\u2325\u2318M", Command::SetMark, commands::set_mark},
    MenuEntry{"Jump to Mark\u2026", text_doc, "`{letter}", "\u2325\u2318J", Command::JumpToMark,
              commands::jump_to_mark},
};

// Two kinds of diff entry live here. Next, Previous and Revert Change depend on the active pane
// having a compare role, while those for changed files depend on a running comparison. Licences
// and About are enabled without condition, but menu_specs removes them when a host owns quitting.
constexpr std::array view_menu{
    MenuEntry{"Split Left/Right", always, ":vsp", "\u2318\\", Command::SplitLeftRight, commands::split_left_right},
    MenuEntry{"Split Top/Bottom", always, ":sp", "\u21E7\u2318\\", Command::SplitTopBottom, commands::split_top_bottom},
    MenuEntry{"Next Pane", always, "Ctrl+W", "\u2325\u2318\u2192", Command::NextPane, commands::next_pane},
    MenuEntry{"Third-Party Licences", always, "", "", Command::Licences, commands::licences, OnHostPage::Yes},
    MenuEntry{"About Tamlore Editor", always, "", "", Command::About, commands::about, OnHostPage::Yes},
    sep,
    MenuEntry{"Markdown Preview", text_doc, ":preview", "", Command::MarkdownPreview, commands::markdown_preview},
    sep,
    MenuEntry{"Git Diff", text_doc, ":gdiff", "\u21E7\u2318D", Command::GitDiff, commands::git_diff},
    MenuEntry{"Git Diff (staged)", text_doc, ":gdiff staged", "", Command::GitDiffStaged, commands::git_diff_staged},
    MenuEntry{"Git Diff (unstaged)", text_doc, ":gdiff unstaged", "", Command::GitDiffUnstaged,
              commands::git_diff_unstaged},
    MenuEntry{"Next Change", in_diff, "]c", "F7", Command::NextChange, commands::next_change},
    MenuEntry{"Previous Change", in_diff, "[c", "Shift+F7", Command::PreviousChange, commands::previous_change},
    MenuEntry{"Revert Change", in_diff, "dc", "Alt+F7", Command::RevertChange, commands::revert_change},
    sep,
    MenuEntry{"Compare Against\u2026", always, ":compare", "", Command::CompareAgainst, commands::compare_against,
              OnHostPage::Yes},
    MenuEntry{"Next Changed File", comparing, "", "", Command::NextChangedFile, commands::next_changed_file,
              OnHostPage::Yes},
    MenuEntry{"Previous Changed File", comparing, "", "", Command::PreviousChangedFile, commands::previous_changed_file,
              OnHostPage::Yes},
    MenuEntry{"Open Changed File", comparing, "", "", Command::OpenChangedFile, commands::open_changed_file,
              OnHostPage::Yes},
    MenuEntry{"Refresh Comparison", comparing, "", "", Command::RefreshComparison, commands::refresh_comparison,
              OnHostPage::Yes},
    MenuEntry{"Close Comparison", comparing, "", "", Command::CloseComparison, commands::close_comparison,
              OnHostPage::Yes},
    sep,
    MenuEntry{"Toggle Soft Wrap", always, "", "", Command::ToggleSoftWrap, commands::toggle_soft_wrap},
    sep,
    MenuEntry{"Toggle Fold", text_doc, "za", "", Command::ToggleFold, commands::toggle_fold},
    MenuEntry{"Fold All", text_doc, "zM", "", Command::FoldAll, commands::fold_all},
    MenuEntry{"Unfold All", text_doc, "zR", "", Command::UnfoldAll, commands::unfold_all},
    MenuEntry{"Next Fold", text_doc, "zj", "", Command::NextFold, commands::next_fold},
    MenuEntry{"Previous Fold", text_doc, "zk", "", Command::PreviousFold, commands::previous_fold},
    sep,
    MenuEntry{"Zoom In", always, "\u2318+", "\u2318+", Command::ZoomIn, commands::zoom_in, OnHostPage::Yes},
    MenuEntry{"Zoom Out", always, "\u2318-", "\u2318-", Command::ZoomOut, commands::zoom_out, OnHostPage::Yes},
    MenuEntry{"Reset Zoom", always, "\u23180", "\u23180", Command::ResetZoom, commands::reset_zoom, OnHostPage::Yes},
    sep,
    MenuEntry{"Settings\u2026", own_settings, "\u2318,", "\u2318,", Command::Settings, commands::settings,
              OnHostPage::Yes},
    MenuEntry{"Help", always, "\u2318/", "\u2318/", Command::Help, commands::help, OnHostPage::Yes},
};

// The bracket shortcuts for Next Tab and Previous Tab are replaced by accelerator_for when words
// are wanted. The group entries test the active tab's neighbours or its own group, so they change
// as tabs are moved or closed.
constexpr std::array tabs_menu{
    MenuEntry{"New Tab", always, "\u2318T", "\u2318T", Command::NewTab, commands::new_tab, OnHostPage::Yes},
    MenuEntry{"Close Tab", always, ":tabc", "", Command::CloseTab, commands::close_tab, OnHostPage::Yes},
    MenuEntry{"Next Tab", many_tabs, "\u2318]", "\u2318]", Command::NextTab, commands::next_tab, OnHostPage::Yes},
    MenuEntry{"Previous Tab", many_tabs, "\u2318[", "\u2318[", Command::PreviousTab, commands::previous_tab,
              OnHostPage::Yes},
    sep,
    MenuEntry{"Group with Previous Tab", has_previous, "", "", Command::GroupWithPrevious,
              commands::group_with_previous, OnHostPage::Yes},
    MenuEntry{"Group with Next Tab", has_next, "", "", Command::GroupWithNext, commands::group_with_next,
              OnHostPage::Yes},
    MenuEntry{"Ungroup Tab", in_group, "", "", Command::UngroupTab, commands::ungroup_tab, OnHostPage::Yes},
    MenuEntry{"Rename Group\u2026", in_group, "", "", Command::RenameGroup, commands::rename_group, OnHostPage::Yes},
    MenuEntry{"Collapse / Expand Group", in_group, "", "", Command::CollapseGroup, commands::collapse_group,
              OnHostPage::Yes},
    sep,
    MenuEntry{"Rename File\u2026", has_file, "F2", "F2", Command::RenameFile, commands::rename_file},
    MenuEntry{"Tab Colour\u2026", always, "", "", Command::TabColour, commands::tab_colour, OnHostPage::Yes},
};

// The order here is the order in which menu_specs and key_bindings list the menus. The size is
// written out, so a new menu needs the 7 raised as well.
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

// The span refers to static data and stays valid for the whole run, as do pointers to its entries.
std::span<const Menu> table() {
    return menus;
}

// Never returns null, because a gap in the table ends the program on the first call. Callers such
// as is_enabled rely on this and use the result unchecked.
const MenuEntry* entry_for(Command command) {
    // Built once: the entry of every command, by its number.
    static const auto by_command = [] {
        // Sized by TabColour, which must therefore remain the last value of Command. A command
        // added after it would index past the end of the array.
        std::array<const MenuEntry*, static_cast<std::size_t>(Command::TabColour) + 1> entries{};
        // Separators are skipped because their blank command would otherwise claim a slot. If a
        // command were listed twice, the later entry would win.
        for (const Menu& m : menus)
            for (const MenuEntry& e : m.entries)
                if (!e.separator())
                    entries[static_cast<std::size_t>(e.command)] = &e;
        // Catches a command that was added to the enum but not to a menu. The check runs when the
        // table is first used, not when the program is built.
        for (const MenuEntry* entry : entries)
            if (entry == nullptr)
                core::fatal("a menu command has no entry in the menu table");
        return entries;
    }();
    return by_command[static_cast<std::size_t>(command)];
}

// Combines the entry's own predicate with the rule for host pages. The menus use it to grey out
// entries.
bool is_enabled(const app::EditorApp& app, Command command) {
    const MenuEntry* entry = entry_for(command);
    if (entry->enabled == nullptr)
        return false;
    // Decided before the predicate runs, so an entry marked No is off on a host page even if its
    // predicate is always. Toggle Soft Wrap would be such a case if it carries No, whereas New Tab
    // is marked Yes and goes on to its predicate.
    if (!app.tabs.empty() && app.active_is_host_tab() && entry->on_host_page == OnHostPage::No)
        return false;
    return entry->enabled(app);
}

} // namespace editor::modes::menu
