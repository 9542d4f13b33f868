/*
 * Decides which part of the studio gets the next key press by testing the open surfaces in a fixed
 * order, then falling back to the focused region. The order is the rule: the first test that holds
 * wins, so a dialog takes the keys even while a menu is open. The cancel function backs out of
 * open surfaces and edits, and consults the same order before it hands an Escape to the file
 * manager.
 */
#include <studio/app/keyboard_owner.hpp>

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/terminal/ops.hpp>
#include <studio/app/wizard/flow.hpp>

namespace studio::app {

KeyboardOwner keyboard_owner(const StudioApp& app) {
    if (dialogs::any_open(app))
        return KeyboardOwner::Dialog;
    if (!std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar))
        return KeyboardOwner::Menu;
    if (wizard_flow::any_open(app))
        return KeyboardOwner::Wizard;
    if (app.terminal_rename)
        return KeyboardOwner::TerminalRename;
    if (app.sidebar.edit)
        return KeyboardOwner::TreeEdit;
    if (editor_owns_keyboard(app))
        return KeyboardOwner::Editor;
    // The file manager's dialogs show only on its tab; one left open behind another tab waits there.
    if (file_manager_tab::active(app) && file_manager_tab::owns_keyboard(app))
        return KeyboardOwner::FileManager;
    // Reached only when nothing above claims the keys. Region::Editor breaks out because its
    // answer depends on whether the file manager tab is active.
    switch (app.focus) {
    case Region::Terminal:
        return KeyboardOwner::Terminal;
    case Region::Sidebar:
        return KeyboardOwner::Sidebar;
    case Region::Editor:
        break;
    }
    return file_manager_tab::active(app) ? KeyboardOwner::FileManagerTab : KeyboardOwner::Document;
}

bool surface_owns_keyboard(const StudioApp& app) {
    return is_surface(keyboard_owner(app));
}

Task cancel(StudioApp& app) {
    // An open wizard takes the cancel alone, even when it has no close message, so the edits and
    // dialogs below stay as they are.
    if (wizard_flow::any_open(app)) {
        if (auto message = wizard_flow::close_message(app))
            return update(app, std::move(*message));
        return Task::none();
    }
    terminal::rename_cancelled(app);
    app.sidebar.edit.reset();
    if (auto& settings = app.dialogs.settings) {
        // A target's name field gives up its edit first; the next Escape closes the dialog.
        if (settings->rename)
            return update(app, dialogs::wrap(dialogs::TargetRenameCancelled{}));
        return update(app, dialogs::wrap(dialogs::DismissSettings{}));
    }
    // Asked after the sidebar edit is dropped, because while that is set the answer could not be
    // FileManager.
    if (keyboard_owner(app) == KeyboardOwner::FileManager) {
        gui::keyboard::KeyPressed escape{};
        escape.key = gui::Key::named(gui::NamedKey::Escape);
        escape.modified_key = escape.key;
        return file_manager_tab::event(app, gui::Event(gui::keyboard::Event(escape)), false);
    }
    return Task::none();
}

} // namespace studio::app
