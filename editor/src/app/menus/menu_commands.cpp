// What the menu commands do, one function each, in the menus' order.

#include "menu_commands.hpp"

#include "comparison/flow/flow.hpp"
#include "app/keys/input.hpp"

#include <editor/settings/preferences.hpp>
#include <editor/modes/complete.hpp>
#include <editor/modes/menu.hpp>
#include <editor/modes/vim.hpp>

namespace editor::app::commands {

namespace {

bool menu_vim_profile(const EditorApp& app) {
    return app.keymap_profile == KeymapProfile::Vim;
}

// The fold commands act at the caret's line, then step the caret out of a fold it ended up inside.
template <class Act> Task menu_at_caret_fold(EditorApp& app, Act act) {
    if (!focused_text(app))
        return Task::none();
    modes::EditContext ctx = app.context();
    modes::Folds& folds = ctx.pane.fold_state;
    // The buffer may have been edited since the folds were last used, so they are brought up to
    // date before `act` reads or changes them.
    folds.sync(ctx.buffer(), ctx.indent_width, true);
    act(ctx, folds, ctx.line_of(ctx.caret()));
    if (auto hidden = folds.hidden_at(ctx.line_of(ctx.caret())))
        ctx.set_caret(ctx.extent(hidden->first == 0 ? 0 : hidden->first - 1).start);
    return Task::none();
}

// restore_step is told whether the history really moved, so an undo with nothing left to undo
// reaches it as false.
Task menu_undo_or_redo(EditorApp& app, bool undo) {
    if (focused_writable(app)) {
        modes::EditContext ctx = app.context();
        bool changed = undo ? ctx.doc().undo() : ctx.doc().redo();
        modes::vim::restore_step(ctx, changed);
    }
    return Task::none();
}

Task menu_cut_or_copy(EditorApp& app, bool cut) {
    if (!focused_text(app))
        return Task::none();
    modes::EditContext ctx = app.context();
    // The text must be taken before the cut removes it. With nothing to take, neither the document
    // nor the clipboard is touched.
    auto text = modes::standard::clipboard_text(ctx);
    if (!text)
        return Task::none();
    // A cut leaves the rest to standard::cut. A copy made in one of the visual modes, which are
    // Visual and the values after it, ends the selection and returns to Normal; in other modes a
    // copy leaves mode and selection alone.
    if (cut)
        modes::standard::cut(ctx);
    else if (ctx.pane.vim_mode >= VimMode::Visual) {
        ctx.pane.vim_mode = VimMode::Normal;
        ctx.collapse();
    }
    // The clipboard is written by the returned task, so a caller that drops the task loses the
    // text.
    return Task(gui::clipboard_write(std::move(*text)));
}

Task menu_indent_by(EditorApp& app, bool in) {
    if (focused_writable(app)) {
        modes::EditContext ctx = app.context();
        modes::standard::indent(ctx, in);
    }
    return Task::none();
}

// Tests for text before it calls open_find_row, a test that the OpenFindBar action does not make.
Task menu_open_find_row(EditorApp& app, bool replace) {
    return focused_text(app) ? open_find_row(app, replace) : Task::none();
}

// Only sets the state of the prompt, with empty input; a prompt that is already open is replaced.
Task menu_open_prompt(EditorApp& app, modes::standard::PromptKind kind) {
    if (focused_text(app))
        app.standard_prompt = modes::standard::Prompt{kind, {}};
    return Task::none();
}

// The panes change size with a split, so their visible line counts are worked out again, just as
// for vim's "sp" and "vsp".
Task menu_split(EditorApp& app, bool side_by_side) {
    split_focused_pane(app, side_by_side);
    config::recompute_visible_lines(app);
    return Task::none();
}

Task menu_zoom_to(EditorApp& app, float size) {
    config::set_font_size(app, size);
    return Task::none();
}

// `make` turns the active tab's target into the message to send, which lets rename and colour
// share the test for an active tab. Without one nothing is sent.
Task menu_with_active_tab(EditorApp& app, auto make) {
    if (auto id = app.active_tab_id())
        return update(app, make(StripTarget{TargetKind::Tab, *id}));
    return Task::none();
}

Task menu_compare(EditorApp& app, CompareMessage message) {
    return comparison_update(app, std::move(message));
}

// Listed and enabled where the menu says, with nothing to do yet.
Task menu_nothing_yet(EditorApp&) {
    return Task::none();
}

} // namespace

// File

Task new_window(EditorApp& app) {
    // Only leaves a request for the host; no window is opened here.
    app.leave_host_request(host_request::NewWindow{});
    return Task::none();
}

Task new_tab(EditorApp& app) {
    app.create_new_tab();
    return Task::none();
}

Task open(EditorApp&) {
    gui::FileDialog dialog;
    dialog.kind = gui::FileDialog::Kind::OpenFile;
    dialog.title = "Open";
    // The dialog answers later, through a message. A cancelled dialog gives no paths and becomes
    // nullopt; of several paths only the first is used.
    return gui::file_dialog(std::move(dialog), [](std::vector<std::string> paths) -> Message {
        return msg::FileOpened{paths.empty() ? std::nullopt : std::optional<std::string>(paths.front())};
    });
}

Task reload_from_disk(EditorApp& app) {
    // The qualified name is needed: the plain name would also find this very function, which has
    // the same name and parameters.
    return editor::app::reload_from_disk(app);
}

Task save(EditorApp& app) {
    return focused_text(app) ? save_focused(app, io::after_save::Stay{}) : Task::none();
}

Task save_as(EditorApp& app) {
    if (!focused_writable(app))
        return Task::none();
    gui::FileDialog dialog;
    dialog.kind = gui::FileDialog::Kind::SaveFile;
    dialog.title = "Save As";
    dialog.suggested_name = app.active_document().display_name();
    // Records the document and its revision as they are when the dialog opens, since focus and
    // text may both have changed by the time a path is chosen.
    io::SavePurpose purpose{std::nullopt, io::after_save::Stay{}, app.active_pane().document,
                            app.active_document().revision()};
    // `purpose` is captured by value because the callback runs after this function has returned.
    return gui::file_dialog(std::move(dialog), [purpose](std::vector<std::string> paths) -> Message {
        return msg::SavePathChosen{paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()), purpose};
    });
}

// Closes the focused pane, or the whole tab when a host tab is active; close_tab below closes the
// tab in both cases.
Task close_pane(EditorApp& app) {
    return run_app_action(app, AppAction::ClosePane, false);
}

// With unsaved changes nothing exits yet: the Quit prompt is put up and the decision waits for its
// answer.
Task quit(EditorApp& app) {
    if (!app.has_unsaved_changes())
        return app.exit_saving(true);
    app.prompt = prompt::Quit{true};
    return Task::none();
}

// Workspace: these need a bound workspace, which only a standalone editor with an explorer has.

Task new_workspace(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task rename_workspace(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task add_folder(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task remove_selected_folder(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task move_folder_up(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task move_folder_down(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task previous_workspace(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task next_workspace(EditorApp& app) {
    return menu_nothing_yet(app);
}
Task refresh(EditorApp& app) {
    return menu_nothing_yet(app);
}

// Comparison

Task compare_against(EditorApp& app) {
    return menu_compare(app, compare_msg::CompareOpen{});
}
// The step is signed: 1 goes to the next changed file and -1 to the previous one.
Task next_changed_file(EditorApp& app) {
    return menu_compare(app, compare_msg::CompareStep{1});
}
Task previous_changed_file(EditorApp& app) {
    return menu_compare(app, compare_msg::CompareStep{-1});
}
Task open_changed_file(EditorApp& app) {
    return menu_compare(app, compare_msg::CompareOpenSelected{});
}
Task refresh_comparison(EditorApp& app) {
    return menu_compare(app, compare_msg::CompareRescan{});
}
Task close_comparison(EditorApp& app) {
    return menu_compare(app, compare_msg::CompareClose{});
}

Task reveal_active_file(EditorApp& app) {
    return menu_nothing_yet(app);
}

Task pin_active_file(EditorApp& app) {
    toggle_pin_active_file(app);
    return Task::none();
}

// Edit

Task undo(EditorApp& app) {
    return menu_undo_or_redo(app, true);
}
Task redo(EditorApp& app) {
    return menu_undo_or_redo(app, false);
}
Task cut(EditorApp& app) {
    return menu_cut_or_copy(app, true);
}
Task copy(EditorApp& app) {
    return menu_cut_or_copy(app, false);
}

// Works in two steps: the clipboard is read by a task, and its text comes back in a ClipboardText
// message. The test for writable text holds only for now, which is why paste_text makes its own
// tests before it inserts anything.
Task paste(EditorApp& app) {
    if (!focused_writable(app))
        return Task::none();
    return gui::clipboard_read(
        [](std::optional<std::string> text) -> Message { return msg::ClipboardText{std::move(text)}; });
}

Task indent(EditorApp& app) {
    return menu_indent_by(app, true);
}
Task outdent(EditorApp& app) {
    return menu_indent_by(app, false);
}

// The menu always completes in the Previous direction, whereas the chords in pane_key bring their
// own.
Task complete_word(EditorApp& app) {
    if (focused_text(app)) {
        modes::EditContext ctx = app.context();
        modes::complete::run(ctx, modes::complete::Direction::Previous);
    }
    return Task::none();
}

// Goes through the command line's parser in either key map. No numbers are given, so parse_command
// decides the start and the step.
Task renumber_basic_lines(EditorApp& app) {
    if (focused_writable(app))
        return run_vim_command(app, "renumber");
    return Task::none();
}

// Selection

Task select_all(EditorApp& app) {
    if (focused_text(app)) {
        modes::EditContext ctx = app.context();
        if (menu_vim_profile(app) && ctx.pane.vim_mode != VimMode::Insert) {
            ctx.pane.vim_mode = VimMode::Visual;
            // A vim visual selection includes the character under the caret, so it ends at the
            // last character and not after it: a length of 10 selects 0 to 9. An empty text
            // selects 0 to 0, because 0 - 1 would wrap around. Insert mode takes the standard
            // selection instead.
            ctx.select(text::CharOffset(0), text::CharOffset(ctx.length() > 0 ? ctx.length() - 1 : 0));
        } else {
            modes::standard::select_all(ctx);
        }
    }
    return Task::none();
}

Task select_line(EditorApp& app) {
    if (focused_text(app)) {
        modes::EditContext ctx = app.context();
        if (menu_vim_profile(app)) {
            ctx.pane.vim_mode = VimMode::VisualLine;
            // Anchor and caret share one place; it is the VisualLine mode that makes this the
            // whole line. Insert mode is not spared here as it is in select_all, so the command
            // leaves it.
            ctx.select(ctx.caret(), ctx.caret());
        } else {
            modes::standard::select_caret_line(ctx);
        }
    }
    return Task::none();
}

// Find

Task find(EditorApp& app) {
    return menu_open_find_row(app, false);
}
// Shares the FindStep action with the key maps, so the menu and the keys step through matches in
// the same way.
Task find_next(EditorApp& app) {
    return run_app_action(app, AppAction::FindStep, true);
}
Task find_previous(EditorApp& app) {
    return run_app_action(app, AppAction::FindStep, false);
}
Task replace(EditorApp& app) {
    return menu_open_find_row(app, true);
}
Task go_to_line(EditorApp& app) {
    return menu_open_prompt(app, modes::standard::PromptKind::GoToLine);
}
Task set_mark(EditorApp& app) {
    return menu_open_prompt(app, modes::standard::PromptKind::SetMark);
}
Task jump_to_mark(EditorApp& app) {
    return menu_open_prompt(app, modes::standard::PromptKind::JumpToMark);
}

// View

Task split_left_right(EditorApp& app) {
    return menu_split(app, true);
}
Task split_top_bottom(EditorApp& app) {
    return menu_split(app, false);
}

Task next_pane(EditorApp& app) {
    focus_next_pane(app, true);
    return Task::none();
}

Task markdown_preview(EditorApp& app) {
    return toggle_markdown_preview(app);
}

// Runs the same text a user would type on the vim command line. If comparison_command does not
// take it, the empty result becomes a task that does nothing.
Task git_diff(EditorApp& app) {
    return comparison_command(app, "gdiff").value_or(Task::none());
}
Task git_diff_staged(EditorApp& app) {
    return comparison_command(app, "gdiff staged").value_or(Task::none());
}
Task git_diff_unstaged(EditorApp& app) {
    return comparison_command(app, "gdiff unstaged").value_or(Task::none());
}

Task next_change(EditorApp& app) {
    jump_to_hunk(app, true);
    return Task::none();
}
Task previous_change(EditorApp& app) {
    jump_to_hunk(app, false);
    return Task::none();
}
Task revert_change(EditorApp& app) {
    return revert_hunk(app);
}

// Sends the wanted state and not a "toggle", worked out from the value at the time of the call.
Task toggle_soft_wrap(EditorApp& app) {
    return update(app, msg::SetWrap{!app.wrap});
}

Task toggle_fold(EditorApp& app) {
    return menu_at_caret_fold(app, [](modes::EditContext& ctx, modes::Folds& folds, std::size_t line) {
        folds.toggle_at(ctx.buffer(), line);
    });
}
// The line is ignored, but the caret still matters: folding everything can hide its line, and
// menu_at_caret_fold then moves it out.
Task fold_all(EditorApp& app) {
    return menu_at_caret_fold(
        app, [](modes::EditContext& ctx, modes::Folds& folds, std::size_t) { folds.collapse_all(ctx.buffer()); });
}
Task unfold_all(EditorApp& app) {
    return menu_at_caret_fold(app, [](modes::EditContext&, modes::Folds& folds, std::size_t) { folds.open_all(); });
}
// With no further header the caret stays where it is. If the header found is itself hidden in a
// closed fold, the step out in menu_at_caret_fold moves the caret on to the line above that fold's
// hidden lines.
Task next_fold(EditorApp& app) {
    return menu_at_caret_fold(app, [](modes::EditContext& ctx, modes::Folds& folds, std::size_t line) {
        if (auto next = folds.next_header(line))
            ctx.set_caret(ctx.extent(*next).start);
    });
}
Task previous_fold(EditorApp& app) {
    return menu_at_caret_fold(app, [](modes::EditContext& ctx, modes::Folds& folds, std::size_t line) {
        if (auto previous = folds.previous_header(line))
            ctx.set_caret(ctx.extent(*previous).start);
    });
}

// Steps by one and checks no limit here; the size goes to set_font_size as it is.
Task zoom_in(EditorApp& app) {
    return menu_zoom_to(app, app.font_size + 1);
}
Task zoom_out(EditorApp& app) {
    return menu_zoom_to(app, app.font_size - 1);
}
// The size 15 is also written in command_chord for the '0' key, so change both together.
Task reset_zoom(EditorApp& app) {
    return menu_zoom_to(app, 15);
}

Task settings(EditorApp& app) {
    // Inside a host the host's Settings speak for the editor, and its own dialog never opens: not from a
    // chord on a host page or a locked document, nor from anywhere else.
    if (!modes::menu::standalone(app))
        return Task::none();
    app.open_settings();
    return Task::none();
}

Task help(EditorApp& app) {
    app.help_open = true;
    return Task::none();
}

Task licences(EditorApp& app) {
    return update(app, msg::ShowLicences{});
}

Task about(EditorApp& app) {
    return update(app, msg::ShowAbout{});
}

// Tabs

Task close_tab(EditorApp& app) {
    if (!app.tabs.empty())
        return app.request_close(tab_target(app.tabs.entries()[app.tabs.active()].id));
    return Task::none();
}

Task next_tab(EditorApp& app) {
    app.tabs.cycle_visible(1);
    return Task::none();
}
Task previous_tab(EditorApp& app) {
    app.tabs.cycle_visible(-1);
    return Task::none();
}

Task collapse_group(EditorApp& app) {
    return toggle_active_group(app);
}
// The sign picks the neighbour: -1 for the tab before, 1 for the tab after.
Task group_with_previous(EditorApp& app) {
    app.group_with_neighbour(-1);
    return Task::none();
}
Task group_with_next(EditorApp& app) {
    app.group_with_neighbour(1);
    return Task::none();
}
Task ungroup_tab(EditorApp& app) {
    return ungroup_active_tab(app);
}
Task rename_group(EditorApp& app) {
    return rename_active_group(app);
}

// Sends the same BeginRename message as rename_active_group, but with a Tab target where that one
// names a Group.
Task rename_file(EditorApp& app) {
    return menu_with_active_tab(app, [](StripTarget target) { return msg::BeginRename{target}; });
}

Task tab_colour(EditorApp& app) {
    return menu_with_active_tab(app, [](StripTarget target) { return msg::OpenColorMenu{target}; });
}

} // namespace editor::app::commands
