// What each message does to the editor.

#include "comparison/flow/flow.hpp"
#include "app/sidebar/explorer_glue.hpp"
#include "app/keys/input.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/settings/preferences.hpp>

#include <ui/keys/control_chords.hpp>

#include <algorithm>
#include <limits>
#include <cmath>

namespace editor::app {

namespace {

// Messages that act on the focused document; dropped while the File Manager writes its file.
bool edits_focused_document(const Message& message) {
    // Matched by type alone. A new message that changes the focused document must be added here,
    // or dispatch lets it through while the file is being written.
    return std::holds_alternative<msg::SavePathChosen>(message) ||
           std::holds_alternative<msg::ReloadFromDisk>(message) || std::holds_alternative<msg::KeepMine>(message) ||
           std::holds_alternative<msg::MarkdownScrolled>(message) || std::holds_alternative<msg::SetSyntax>(message) ||
           std::holds_alternative<msg::Composed>(message);
}

// One overload per message type; dispatch's visit picks it by the type the message holds. The
// handler keeps no state beyond the reference, so whatever must outlast a message lives in
// EditorApp. Handlers that finish at once return Task::none(); the others return the work still to
// be run.
struct Handler {
    EditorApp& app;

    // A press outside the panes, or in the pane the drag belongs to, ends that drag. A drag held
    // for another pane is left alone.
    Task operator()(msg::PaneMouseLeft m) {
        if (!m.pane || (app.drag && app.drag->first == *m.pane))
            app.drag.reset();
        return Task::none();
    }
    // The position is kept because strip drags and the colour menu start from it, and their
    // messages carry none.
    Task operator()(msg::EditorAreaMouseMoved m) {
        app.pointer = m.position;
        return Task::none();
    }
    Task operator()(msg::PaneWheel m) {
        // One NaN or infinity added to the pending sum would spoil it for the wheel events that
        // follow.
        if (!std::isfinite(m.amount))
            return Task::none();
        // Amounts not given in pixels count lines, so they are multiplied by the cell height: 3
        // lines at a height of 20 give 60.
        float amount = m.pixels ? m.amount : m.amount * app.cell_size.second;
        // Turns in the same pane add up into one pending scroll; a turn in another pane replaces
        // it.
        if (app.pending_wheel && app.pending_wheel->pane == m.pane)
            app.pending_wheel->amount += amount;
        else
            app.pending_wheel = PendingWheel{m.pane, amount, std::nullopt};
        return Task::none();
    }
    Task operator()(msg::MarkdownScrolled m) {
        // A scroll report may arrive after the pane has left the preview; storing it would leave
        // an offset for a pane that no longer uses it. Negative offsets become 0.
        if (app.markdown_panes.contains(m.pane) && std::isfinite(m.offset))
            app.markdown_scroll[m.pane] = std::max(m.offset, 0.0f);
        return Task::none();
    }
    Task operator()(msg::TabStripScrolled m) {
        return Task(gui::scroll_by(gui::Id("editor-tab-strip"), QPointF(m.amount, 0)));
    }
    // Leaving clears the zone only if it is still the current one. When the pointer crosses over
    // and the new zone's entry arrives first, the old zone's late exit must not wipe it out.
    Task operator()(msg::StripEdgeZone m) {
        if (m.entered)
            app.strip_edge_zone = m.step;
        else if (app.strip_edge_zone == m.step)
            app.strip_edge_zone.reset();
        return Task::none();
    }
    Task operator()(msg::SidebarResizeStart) { return Task::none(); }
    Task operator()(msg::SidebarResizeEnd) { return Task::none(); }
    Task operator()(msg::ClearSearchHighlight) {
        app.search_highlight = false;
        return Task::none();
    }
    Task operator()(msg::SetSyntax m) {
        app.active_document_mut().syntax_override = m.choice;
        return Task::none();
    }
    Task operator()(msg::ToggleFoldAt m) { return toggle_fold_at(app, m.line, m.pane); }
    // Moves the keyboard focus to the sidebar as well, which ActivateBookmarkAt does not.
    Task operator()(msg::SelectBookmark m) {
        app.sidebar_focused = true;
        select_bookmark(app, m.index);
        return Task::none();
    }
    // activate_bookmark takes no index, so the bookmark has to be selected first.
    Task operator()(msg::ActivateBookmarkAt m) {
        select_bookmark(app, m.index);
        return activate_bookmark(app);
    }
    Task operator()(msg::TogglePinActiveFile) {
        toggle_pin_active_file(app);
        return Task::none();
    }
    Task operator()(msg::RemoveBookmark m) {
        remove_bookmark(app, m.id);
        return Task::none();
    }
    Task operator()(msg::MoveBookmark m) {
        move_bookmark(app, m.id, m.step);
        return Task::none();
    }
    Task operator()(msg::NewTab) {
        app.create_new_tab();
        return Task::none();
    }
    Task operator()(msg::CloseTab m) {
        // The index was taken when the strip was drawn and may be out of range by now. The close
        // request uses the tab's id, which still names the same tab if the order changes before it
        // completes.
        if (m.index >= app.tabs.size())
            return Task::none();
        return app.request_close(tab_target(app.tabs.entries()[m.index].id));
    }
    // A press activates the tab and also prepares a drag from the pointer's position. The first
    // field tells what is dragged: false for a tab by index, true for a group by id.
    Task operator()(msg::TabPressed m) {
        if (m.index < app.tabs.size()) {
            app.tabs.set_active(m.index);
            app.strip_drag = StripDragState{false, m.index, app.pointer};
        }
        return Task::none();
    }
    // m.tab is read only when the press is also meant to activate a tab.
    Task operator()(msg::GroupPressed m) {
        if (!app.tabs.group(m.group))
            return Task::none();
        if (m.activate)
            app.tabs.set_active(m.tab);
        app.strip_drag = StripDragState{true, m.group, app.pointer};
        return Task::none();
    }
    Task operator()(msg::DropTargetEntered m) {
        app.drop_target = m.target;
        return Task::none();
    }
    // As with the edge zones, a late exit clears only its own target and not one entered since.
    Task operator()(msg::DropTargetLeft m) {
        if (app.drop_target == m.target)
            app.drop_target.reset();
        return Task::none();
    }
    Task operator()(msg::ToggleGroupCollapsed m) {
        if (auto* group = app.tabs.group_mut(m.group))
            group->collapsed = !group->collapsed;
        app.save_config();
        return Task::none();
    }
    Task operator()(msg::UngroupAll) {
        app.tabs.ungroup_all();
        app.save_config();
        return Task::none();
    }
    // Row 0 of the menu means no colour, and palette slot n sits on row n + 1, so slot 2 opens
    // with row 3 highlighted. ApplySelectedColor turns this back.
    Task operator()(msg::OpenColorMenu m) {
        if (app.color_target_alive(m.target)) {
            auto slot = app.selected_slot(m.target);
            app.color_menu = ColorMenu{m.target, app.pointer, slot ? *slot + 1 : 0};
        }
        return Task::none();
    }
    Task operator()(msg::ApplyColor m) {
        app.apply_color(m.target, m.slot);
        return Task::none();
    }
    Task operator()(msg::CloseColorMenu) {
        app.color_menu.reset();
        return Task::none();
    }
    Task operator()(msg::MoveColorSelection m) {
        if (!app.color_menu)
            return Task::none();
        const auto& palette =
            app.color_menu->target.kind == TargetKind::Group ? app.theme.group_colors : app.theme.tab_palette;
        auto colours = static_cast<std::int64_t>(palette.size());
        // Added as signed numbers, so a step up from row 0 gives -1 and is refused below instead
        // of wrapping to a huge row.
        std::int64_t next = static_cast<std::int64_t>(app.color_menu->highlighted) + m.step;
        // The upper end is included because of the extra row 0: 8 colours give rows 0 to 8. A step
        // past either end leaves the highlight where it was.
        if (next >= 0 && next <= colours)
            app.color_menu->highlighted = static_cast<std::uint64_t>(next);
        return Task::none();
    }
    Task operator()(msg::ApplySelectedColor) {
        if (!app.color_menu)
            return Task::none();
        std::uint64_t highlighted = app.color_menu->highlighted;
        // Row 3 gives slot 2; row 0 gives no slot, which takes the colour off.
        app.apply_color(app.color_menu->target,
                        highlighted >= 1 ? std::optional<std::uint64_t>(highlighted - 1) : std::nullopt);
        return Task::none();
    }
    Task operator()(msg::BeginRename m) {
        std::string text;
        if (m.target.kind == TargetKind::Group) {
            const auto* group = app.tabs.group(m.target.id);
            if (!group)
                return Task::none();
            text = group->name;
        } else {
            auto document = app.document_of_tab(m.target.id);
            // A tab without a document gives end() as well, so the one test below covers both a
            // missing id and a missing document.
            auto it = document ? app.documents.find(*document) : app.documents.end();
            // A tab is renamed through its file, so a revision view or a document without a path
            // has nothing to rename.
            if (it == app.documents.end() || it->second.revision_view || !it->second.path)
                return Task::none();
            text = file_name_text(*it->second.path).value_or("");
        }
        app.rename = Rename{m.target, std::move(text)};
        // Focus and select-all go to the field together, so that typing replaces the old name.
        return Task::batch(
            {Task(gui::focus(gui::Id("editor-strip-rename"))), Task(gui::select_all(gui::Id("editor-strip-rename")))});
    }
    Task operator()(msg::RenameInputChanged m) {
        // Input that arrives after the rename ended is dropped rather than starting a new one.
        if (app.rename)
            app.rename->text = std::move(m.text);
        return Task::none();
    }
    Task operator()(msg::CommitRename) { return app.commit_rename(); }
    Task operator()(msg::CancelRename) {
        app.rename.reset();
        return Task::none();
    }
    // Ends the workspace's rename too, where CancelRename ends only the strip's.
    Task operator()(msg::CancelRenames) {
        app.rename.reset();
        app.workspace_rename.reset();
        return Task::none();
    }
    Task operator()(msg::RenameFinished m) {
        app.finish_rename(std::move(m.outcome));
        return Task::none();
    }
    Task operator()(msg::FileOpened m) {
        if (m.path)
            app.open_guarded(*m.path);
        return Task::none();
    }
    Task operator()(msg::SavePathChosen m) {
        // Saves the document noted when the dialog was opened, which need not be the active one
        // any more. Without a path nothing is saved and `then` is not carried out.
        if (m.path)
            app.save_document_as(m.purpose.document, *m.path, std::move(m.purpose.then));
        return Task::none();
    }
    Task operator()(msg::HostIo m) { return app.complete_host_io(std::move(m.completion)); }
    Task operator()(msg::OpenRecent m) {
        app.open_path_into_active(m.path, false);
        return Task::none();
    }
    Task operator()(msg::PromptSave) { return app.resolve_guard_with_save(); }
    Task operator()(msg::PromptDiscard) { return app.resolve_guard_with_discard(); }
    // Dropping the prompt drops the action it was holding back, so a cancelled quit leaves the
    // editor open.
    Task operator()(msg::PromptCancel) {
        app.prompt.reset();
        return Task::none();
    }
    Task operator()(msg::ReloadFromDisk) {
        app.resolve_external_reload();
        return Task::none();
    }
    Task operator()(msg::KeepMine) {
        app.resolve_external_keep_mine();
        return Task::none();
    }
    Task operator()(msg::SetKeymapProfile m) {
        if (app.keymap_profile == m.profile)
            return Task::none();
        // The standard profile has no visual modes, so every pane of every tab, not just the
        // focused one, goes back to Normal from them. Panes in Insert or Normal stay as they are.
        if (m.profile == KeymapProfile::Standard)
            for (auto& entry : app.tabs.entries_mut())
                entry.item.panes.for_each_mut([](EditorPane& pane) {
                    if (pane.vim_mode >= VimMode::Visual)
                        pane.vim_mode = VimMode::Normal;
                });
        app.keymap_profile = m.profile;
        app.save_config();
        return Task::none();
    }
    Task operator()(msg::ToggleHelp) {
        app.help_open = !app.help_open;
        return Task::none();
    }
    Task operator()(msg::ShowHelpPage m) {
        app.help_page = std::move(m.key);
        app.help_open = true;
        app.save_config();
        return Task::none();
    }
    // Closes the help first, so that the two pages are never asked for at once; ShowLicences does
    // the same.
    Task operator()(msg::ShowAbout) {
        app.help_open = false;
        app.legal_page = LegalPage::About;
        return Task::none();
    }
    Task operator()(msg::ShowLicences) {
        app.help_open = false;
        app.legal_page = LegalPage::Licences;
        return Task::none();
    }
    Task operator()(msg::CloseLegal) {
        app.legal_page = LegalPage::Closed;
        return Task::none();
    }
    Task operator()(msg::ZoomBy m) {
        config::set_font_size(app, app.font_size + m.amount);
        return Task::none();
    }
    Task operator()(msg::ResetZoom) {
        config::set_font_size(app, 15);
        return Task::none();
    }
    Task operator()(msg::IndentBy m) {
        // Computed as a signed number, so a negative step can't wrap before the clamp: width 2
        // with step -4 gives -2, then 1. The width stays within 1 to 8, and a step that changes
        // nothing writes no config.
        auto next = static_cast<std::size_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(app.indent_width) + m.step, 1, 8));
        if (next != app.indent_width) {
            app.indent_width = next;
            app.save_config();
        }
        return Task::none();
    }
    Task operator()(msg::SetWrap m) {
        if (app.wrap == m.on)
            return Task::none();
        app.wrap = m.on;
        // Wrapped lines leave nothing to scroll sideways to, and an old offset would keep their
        // start out of view, so every pane goes back to column 0.
        for (auto& entry : app.tabs.entries_mut())
            entry.item.panes.for_each_mut([](EditorPane& pane) { pane.scroll_x = 0; });
        app.save_config();
        return Task::none();
    }
    Task operator()(msg::SetBasicAutoLineNumbers m) {
        app.basic_auto_line_numbers = m.on;
        app.save_config();
        return Task::none();
    }
    Task operator()(msg::KeyEvent m) { return key_event(app, m.event); }
    Task operator()(msg::Composed m) {
        // Committed input-method text is typed as one key carrying it.
        return key_pressed(app, ui::keys::composed_key_press(m.text));
    }
    Task operator()(msg::MouseEvent m) { return mouse_event(app, m.event); }
    Task operator()(msg::WindowEvent m) { return window_event(app, m.event); }
    Task operator()(msg::PaneMouseMoved m) {
        pane_mouse_moved(app, m.pane, m.position);
        return Task::none();
    }
    Task operator()(msg::ClipboardText m) { return paste_text(app, std::move(m.text)); }
    Task operator()(msg::MenuCommand m) { return run_menu_command(app, m.command); }
    Task operator()(msg::SetTheme m) {
        if (m.name != app.theme.name)
            app.apply_theme(m.name);
        return Task::none();
    }
    Task operator()(msg::OpenSettings) {
        app.open_settings();
        return Task::none();
    }
    Task operator()(msg::SaveSettings) {
        app.save_settings();
        return Task::none();
    }
    Task operator()(msg::DismissSettings) {
        app.dismiss_settings();
        return Task::none();
    }
    Task operator()(msg::SettingsPage m) {
        // Page 1 is the tab groups; any other number shows the general page.
        app.settings_page = m.page == 1 ? settings::SettingsPage::TabGroups : settings::SettingsPage::General;
        return Task::none();
    }
    Task operator()(msg::Comparison m) { return comparison_update(app, std::move(m.message)); }
    Task operator()(msg::Explorer m) { return explorer_update(app, std::move(m.message)); }
    Task operator()(msg::Find m) { return find_row_update(app, std::move(m.message)); }
    Task operator()(msg::SetShowMenuBar m) {
        app.menu_bar_shown = m.on;
        // The menu bar takes height from the panes, so showing or hiding it changes how many lines
        // fit.
        config::recompute_visible_lines(app);
        app.save_config();
        return Task::none();
    }
};

} // namespace

// The lock is tested before the message is moved into the handler, and the tab tests come before
// active_pane(), which needs a pane to return. A message refused here is dropped, not kept for
// after the write; messages outside the list pass even while the document is locked.
Task dispatch(EditorApp& app, Message message) {
    if (!app.tabs.empty() && !app.active_is_host_tab() && edits_focused_document(message) &&
        app.document_write_locked(app.active_pane().document))
        return Task::none();
    return core::visit(Handler{app}, std::move(message));
}

} // namespace editor::app
