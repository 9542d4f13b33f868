/*
 * Decides which part of the editor a key press belongs to, by testing the app's state in a fixed
 * order and returning at the first match. That order is the priority: a rename field comes before
 * the menus and pickers, those before the questions and pages, and the document gets the key when
 * nothing earlier claims it. The app is only read, so the answer holds for its state at the call.
 */
#include <editor/app/editor_app.hpp>
#include <editor/app/keys/key_owner.hpp>

namespace editor::app {

namespace {

bool sidebar_section_has_keys(const EditorApp& app) {
    if (!app.sidebar_focused)
        return false;
    switch (app.sidebar_section) {
    case SidebarSection::Changes:
        return app.comparison.has_value();
    case SidebarSection::Bookmarks:
    case SidebarSection::Files:
        return app.explorer.has_value();
    }
    return false;
}

} // namespace

KeyOwner key_owner(const EditorApp& app) {
    if (app.rename || app.workspace_rename)
        return KeyOwner::Rename;
    if (app.color_menu)
        return KeyOwner::ColorMenu;
    if (app.repo_picker)
        return KeyOwner::RepoPicker;
    if (app.compare_picker)
        return KeyOwner::ComparePicker;
    // Guards active_document() below, which is asked for only when a tab is open and it is not a
    // host tab.
    const bool text_tab = !app.tabs.empty() && !app.active_is_host_tab();
    if (text_tab && app.active_document().changed_on_disk)
        return KeyOwner::DiskQuestion;
    if (app.prompt)
        return KeyOwner::Prompt;
    if (app.settings_shown)
        return KeyOwner::Settings;
    if (app.legal_page != LegalPage::Closed)
        return KeyOwner::LegalPage;
    if (app.help_open)
        return KeyOwner::Help;
    if (app.find_bar && !app.active_document_locked())
        return KeyOwner::FindBar;
    if (!std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_state))
        return KeyOwner::MenuBar;
    if (!text_tab || app.active_document_locked())
        return KeyOwner::HostPage;
    if (app.standard_prompt)
        return KeyOwner::StandardPrompt;
    if (sidebar_section_has_keys(app))
        return KeyOwner::Sidebar;
    if (app.markdown_panes.contains(app.active_pane().id))
        return KeyOwner::MarkdownPane;
    return KeyOwner::Document;
}

} // namespace editor::app
