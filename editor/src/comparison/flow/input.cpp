// Messages, keys, menu entries and ex commands of the comparison.

#include "comparison/flow/flow.hpp"

#include <core/utf8.hpp>

namespace editor::app {

// These two are not in flow.hpp, so the signatures here must be kept equal to the definitions. A
// difference would declare another overload and show up only when linking.
void gdiff_read(EditorApp& app, compare_msg::GdiffRead read);
void staged_reverted(EditorApp& app, compare_msg::StagedReverted outcome);

namespace {

using gui::NamedKey;

// With the list gone its keyboard goes to the files, or back to the text where there is no explorer.
void leave_changes_section(EditorApp& app) {
    // When another section is showing, the keyboard is not with the list, and closing the
    // comparison leaves the sidebar alone.
    if (app.sidebar_section != SidebarSection::Changes)
        return;
    app.sidebar_section = SidebarSection::Files;
    if (!app.explorer)
        app.sidebar_focused = false;
}

// Carries out one message and lives only for that one visit. The picker handlers first check that
// their picker is still open, since a message can arrive after it has closed; it is then ignored.
struct CompareHandler {
    EditorApp& app;

    Task operator()(compare_msg::CompareOpen) {
        compare_open(app);
        return Task::none();
    }
    Task operator()(compare_msg::RepoPickerStep m) {
        if (app.repo_picker)
            app.repo_picker->step(m.delta);
        return Task::none();
    }
    // Only moves the choice. Nothing is read until RepoPickerCommit.
    Task operator()(compare_msg::RepoPickerSelect m) {
        if (app.repo_picker)
            app.repo_picker->select(fs_agent::WirePath{m.path});
        return Task::none();
    }
    Task operator()(compare_msg::RepoPickerCommit) {
        compare_repo_commit(app);
        return Task::none();
    }
    // Leaves compare_repository as it is, so a repository chosen earlier is still preferred by the
    // next survey.
    Task operator()(compare_msg::RepoPickerClose) {
        app.repo_picker.reset();
        return Task::none();
    }
    Task operator()(compare_msg::PickerTyped m) {
        if (app.compare_picker)
            app.compare_picker->typed(m.character);
        return Task::none();
    }
    Task operator()(compare_msg::PickerBackspace) {
        if (app.compare_picker)
            app.compare_picker->backspace();
        return Task::none();
    }
    Task operator()(compare_msg::PickerStep m) {
        if (app.compare_picker)
            app.compare_picker->step(m.delta);
        return Task::none();
    }
    Task operator()(compare_msg::PickerSelect m) {
        if (app.compare_picker)
            app.compare_picker->select(m.refname);
        return Task::none();
    }
    // Changes only the flag; compare_picker_commit reads it when the revision is sent. An open
    // session keeps the mode it was resolved with.
    Task operator()(compare_msg::PickerToggleMode) {
        if (app.compare_picker)
            app.since_common_ancestor = !app.since_common_ancestor;
        return Task::none();
    }
    Task operator()(compare_msg::PickerCommit) {
        compare_picker_commit(app);
        return Task::none();
    }
    Task operator()(compare_msg::PickerClose) {
        app.compare_picker.reset();
        return Task::none();
    }
    Task operator()(compare_msg::CompareStep m) {
        if (app.comparison)
            app.comparison->step(m.delta);
        return Task::none();
    }
    // Choosing a file also gives the list the keyboard, so that the arrows and Enter reach
    // changes_section_key next.
    Task operator()(compare_msg::CompareSelect m) {
        app.sidebar_focused = true;
        app.sidebar_section = SidebarSection::Changes;
        if (app.comparison)
            app.comparison->select_path(fs_agent::WirePath{m.path});
        return Task::none();
    }
    Task operator()(compare_msg::CompareOpenSelected) {
        open_compare_diff(app);
        return Task::none();
    }
    Task operator()(compare_msg::CompareRescan) {
        compare_scan(app);
        return Task::none();
    }
    // Diff tabs already open stay open. The answer of a scan or follow still under way finds no
    // session and is dropped.
    Task operator()(compare_msg::CompareClose) {
        app.comparison.reset();
        leave_changes_section(app);
        return Task::none();
    }
    Task operator()(compare_msg::RevertHunkAt m) {
        // A pane in a tab that is not active is ignored, because everything below works on the
        // active tab.
        auto index = app.tab_index_of_pane(m.pane);
        if (!index || *index != app.tabs.active())
            return Task::none();
        EditorTab& tab = app.active_tab_mut();
        // revert_hunk is given no position, so the focus and the caret are first put where the
        // message points.
        tab.focused = m.pane;
        if (!app.active_document().text())
            return Task::none();
        modes::EditContext ctx = app.context();
        if (auto offset = ctx.buffer().offset_at(text::LineNo(m.line), 0))
            ctx.select(*offset, *offset);
        return revert_hunk(app);
    }
    Task operator()(compare_msg::GdiffRead m) {
        gdiff_read(app, std::move(m));
        return Task::none();
    }
    Task operator()(compare_msg::PairDiffed m) {
        pair_diffed(app, std::move(m));
        return Task::none();
    }
    Task operator()(compare_msg::StagedReverted m) {
        staged_reverted(app, std::move(m));
        return Task::none();
    }
};

// Keys and commands take the same way as messages from elsewhere, so an action behaves alike
// however it was started.
Task send(EditorApp& app, CompareMessage message) {
    return comparison_update(app, std::move(message));
}

} // namespace

Task comparison_update(EditorApp& app, CompareMessage message) {
    return core::visit(CompareHandler{app}, std::move(message));
}

// The repository picker comes first and, while open, swallows even the keys it has no use for, so
// they do not reach the text behind it. The revision picker does the same. An empty result is
// returned only when neither is open, and lets the caller try other handlers.
std::optional<Task> comparison_key(EditorApp& app, const ui::keys::KeyPress& key) {
    if (app.repo_picker) {
        if (key.is(NamedKey::ArrowUp) || key.is(NamedKey::ArrowDown))
            return send(app, compare_msg::RepoPickerStep{key.is(NamedKey::ArrowUp) ? -1 : 1});
        if (key.is(NamedKey::Enter))
            return send(app, compare_msg::RepoPickerCommit{});
        if (key.is(NamedKey::Escape))
            return send(app, compare_msg::RepoPickerClose{});
        return Task::none();
    }
    if (!app.compare_picker)
        return std::nullopt;
    if (key.is(NamedKey::ArrowUp) || key.is(NamedKey::ArrowDown))
        return send(app, compare_msg::PickerStep{key.is(NamedKey::ArrowUp) ? -1 : 1});
    if (key.is(NamedKey::Enter))
        return send(app, compare_msg::PickerCommit{});
    if (key.is(NamedKey::Escape))
        return send(app, compare_msg::PickerClose{});
    if (key.is(NamedKey::Tab))
        return send(app, compare_msg::PickerToggleMode{});
    if (key.is(NamedKey::Backspace))
        return send(app, compare_msg::PickerBackspace{});
    // Shortcuts are swallowed but not typed. The named keys are tested earlier because Tab or
    // Backspace may carry a control character as their text and would end here.
    if (key.mods.command || key.held.control || ui::keys::has_control_character(key.text))
        return Task::none();
    // One key press can carry several characters, and each is sent on its own. The tasks can be
    // dropped because PickerTyped does its work at once and returns none.
    for (char32_t c : core::utf8::decode(key.text))
        (void)send(app, compare_msg::PickerTyped{c});
    return Task::none();
}

// All three conditions are needed: the sidebar has the keyboard, it shows the changes, and there
// is a session. While they hold, keys without a meaning here are swallowed as well.
std::optional<Task> changes_section_key(EditorApp& app, const ui::keys::KeyPress& key) {
    if (!app.sidebar_focused || app.sidebar_section != SidebarSection::Changes || !app.comparison)
        return std::nullopt;
    if (key.is(NamedKey::Enter))
        return send(app, compare_msg::CompareOpenSelected{});
    if (key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowUp))
        return send(app, compare_msg::CompareStep{key.is(NamedKey::ArrowDown) ? 1 : -1});
    if (key.character() == "r" || key.character() == "R")
        return send(app, compare_msg::CompareRescan{});
    // Tab moves on to another section, while Escape leaves the list in view and only gives up the
    // keyboard.
    if (key.is(NamedKey::Tab))
        leave_changes_section(app);
    else if (key.is(NamedKey::Escape))
        app.sidebar_focused = false;
    return Task::none();
}

// Alt is tested before Shift, so Alt+Shift+F7 reverts as Alt+F7 does. Without Alt, F7 goes to the
// next change and Shift+F7 to the previous one.
std::optional<Task> comparison_pane_key(EditorApp& app, const ui::keys::KeyPress& key, bool vim) {
    if (vim || !key.is(NamedKey::F7))
        return std::nullopt;
    if (key.held.alt)
        return revert_hunk(app);
    jump_to_hunk(app, !key.held.shift);
    return Task::none();
}

std::optional<Task> comparison_command(EditorApp& app, const std::string& command) {
    if (command == "compare")
        return send(app, compare_msg::CompareOpen{});
    // The whole command must match, so "gdiff" with any other argument is left to the other
    // handlers.
    if (command != "gdiff" && command != "gdiff staged" && command != "gdiff unstaged")
        return std::nullopt;
    // The command is known at this point, so without a text document it counts as handled and does
    // nothing.
    if (app.tabs.empty() || app.active_is_host_tab() || !app.active_document().text())
        return Task::none();
    // The last branch stands for "gdiff unstaged", which holds only because of the check above. A
    // new form of the command has to be added in both places.
    return open_gdiff(app, command == "gdiff"          ? compare::DiffKind::Head
                           : command == "gdiff staged" ? compare::DiffKind::Staged
                                                       : compare::DiffKind::Unstaged);
}

} // namespace editor::app
