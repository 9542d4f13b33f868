// The vim command line's commands, the menu commands and the application actions the key maps reach.

#include "comparison.hpp"
#include "input.hpp"

#include <editor/config/preferences.hpp>
#include <editor/modes/basic.hpp>
#include <editor/modes/complete.hpp>
#include <editor/modes/find_bar.hpp>
#include <editor/modes/vim.hpp>

#include <algorithm>

namespace editor::app {

namespace {

// Carries out editor commands that arrive as a menu number, a typed vim command or an AppAction,
// either by changing EditorApp at once or by returning a Task for work that finishes later. The
// three entry points lean on each other: SaveAs runs menu command 5, menu command 6 runs
// ClosePane, menu command 33 runs the vim command "renumber", and "tabc" runs menu command 66.
// Commands that need text ask the focus helpers first and do nothing when the answer is no. Dialog
// and clipboard results come back later as messages, not as return values.
std::string trim_spaces(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    // Blank text has no character to keep. Leaving here keeps npos out of substr, which would
    // throw on it, and means the search from the end must find something.
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    // Both ends are inclusive, hence the + 1: for " \ta b " first is 2 and last is 4, so 3
    // characters, "a b", are kept. Spaces inside stay, so a path may contain them.
    return std::string(text.substr(first, last - first + 1));
}

bool focused_text(const EditorApp& app) {
    // The order matters: the active document is looked up only once there is a tab and it is not a
    // host tab.
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_document().text() != nullptr;
}

bool focused_writable(const EditorApp& app) {
    return focused_text(app) && !app.active_document().read_only;
}

// A byte view drops `then` along with the save, so "wq" on one shows the status and leaves the
// pane open.
Task save_focused(EditorApp& app, io::AfterSave then) {
    if (app.active_document().is_bytes()) {
        app.set_status(Status::attention("Byte view is read-only"));
        return Task::none();
    }
    return app.request_save(std::move(then));
}

// Takes menu commands 54 to 58 only. They work on the focused pane's own folds, so another pane
// showing the same document keeps its folds as they were.
void fold_menu(EditorApp& app, std::uint8_t command) {
    if (!focused_text(app))
        return;
    modes::EditContext ctx = app.context();
    modes::Folds& folds = ctx.pane.fold_state;
    // Synced before any fold is looked up, so the lines used below belong to the buffer and indent
    // width of this moment.
    folds.sync(ctx.buffer(), ctx.indent_width, true);
    std::size_t line = ctx.line_of(ctx.caret());
    if (command == 54)
        folds.toggle_at(ctx.buffer(), line);
    else if (command == 55)
        folds.collapse_all(ctx.buffer());
    else if (command == 56)
        folds.open_all();
    else if (command == 57) {
        // With no further header the optional is empty and the caret stays where it is.
        if (auto next = folds.next_header(line))
            ctx.set_caret(ctx.extent(*next).start);
    } else if (command == 58) {
        if (auto previous = folds.previous_header(line))
            ctx.set_caret(ctx.extent(*previous).start);
    }
    if (auto hidden = folds.hidden_at(ctx.line_of(ctx.caret())))
        ctx.set_caret(ctx.extent(hidden->first == 0 ? 0 : hidden->first - 1).start);
}

} // namespace

// The new pane starts as a copy of the focused one, so it shows the same document from the same
// state, and it takes the focus if the split succeeds.
void split_focused_pane(EditorApp& app, bool side_by_side) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return;
    EditorTab& tab = app.active_tab_mut();
    EditorPane copy = app.active_pane();
    // The number is used up even if the split then fails, so no two panes can be given the same
    // one here.
    PaneId id = app.next_pane_id++;
    copy.id = id;
    // Keys of a half-typed vim command belong to the original pane; copied, they would join the
    // first key pressed in the new one.
    copy.vim_pending = {};
    // Passed as an optional so that split_leaf can take the pane out of it. A value still there
    // afterwards means no leaf was split, and the focus must not move to an id that is not in the
    // tree.
    std::optional<std::pair<EditorPane, PaneId>> leaf{std::pair(std::move(copy), id)};
    tab.panes.split_leaf(tab.focused, side_by_side ? ui::panel::SplitAxis::LeftRight : ui::panel::SplitAxis::TopBottom,
                         leaf);
    if (!leaf)
        tab.focused = id;
}

void focus_next_pane(EditorApp& app, bool forward) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return;
    EditorTab& tab = app.active_tab_mut();
    std::vector<PaneId> ids = tab.pane_ids();
    auto it = std::find(ids.begin(), ids.end(), tab.focused);
    // A focused id missing from the list has no neighbour. This return also keeps the modulo below
    // away from a size of 0.
    if (ids.empty() || it == ids.end())
        return;
    std::size_t index = static_cast<std::size_t>(it - ids.begin());
    // The ring closes at both ends. Adding the size before taking 1 away keeps the unsigned index
    // from wrapping: with 3 panes, backward from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2
    // gives 0.
    tab.focused = ids[forward ? (index + 1) % ids.size() : (index + ids.size() - 1) % ids.size()];
}

// What `flag` means depends on the action: side by side for Split, forward for FocusPane, and for
// the find actions it is handed on. ClosePane, SaveAs and ToggleGitDiff ignore it.
Task run_app_action(EditorApp& app, AppAction action, bool flag) {
    switch (action) {
    case AppAction::ClosePane:
        if (app.tabs.empty())
            return Task::none();
        // A host tab is closed whole, by its tab id; in any other tab only the focused pane is
        // asked to close.
        if (app.active_is_host_tab())
            return app.request_close(tab_target(app.tabs.entries()[app.tabs.active()].id));
        return app.request_close(pane_target(app.active_pane().id));
    case AppAction::SaveAs:
        return run_menu_command(app, 5);
    case AppAction::Split:
        split_focused_pane(app, flag);
        return Task::none();
    case AppAction::FocusPane:
        focus_next_pane(app, flag);
        return Task::none();
    case AppAction::ToggleGitDiff:
        return git_diff_cycle(app);
    case AppAction::OpenFindBar:
        return open_find_row(app, flag);
    case AppAction::FindStep:
        // Vim with text focused searches through its own mode. Otherwise an open find bar is
        // stepped, and with no bar but an earlier search the bar is opened first and then stepped.
        // With none of these nothing happens.
        if (app.keymap_profile == KeymapProfile::Vim && focused_text(app)) {
            modes::EditContext ctx = app.context();
            modes::vim::find_match(ctx, flag);
        } else if (app.find_bar) {
            modes::find_bar::step(app, flag);
        } else if (app.last_search && focused_text(app)) {
            modes::find_bar::open(app, false);
            modes::find_bar::step(app, flag);
        }
        return Task::none();
    }
    return Task::none();
}

// The numbers are shared with the callers that pass literals (5 and 66 in this file) and with the
// ranges tested in fold_menu, so renumbering a case means changing those too.
Task run_menu_command(EditorApp& app, std::uint8_t command) {
    // Done before the switch, so the menu closes even when the command turns out not to apply.
    app.menu_state = ui::menu::bar_state::Closed{};
    bool vim = app.keymap_profile == KeymapProfile::Vim;
    switch (command) {
    case 0:
        app.leave_host_request(host_request::NewWindow{});
        return Task::none();
    case 1:
        app.create_new_tab();
        return Task::none();
    case 2: {
        gui::FileDialog dialog;
        dialog.kind = gui::FileDialog::Kind::OpenFile;
        dialog.title = "Open";
        // Runs when the dialog ends. An empty list becomes a FileOpened without a path, which its
        // handler ignores; of several paths only the first is used.
        return gui::file_dialog(std::move(dialog), [](std::vector<std::string> paths) -> Message {
            return msg::FileOpened{paths.empty() ? std::nullopt : std::optional<std::string>(paths.front())};
        });
    }
    case 3:
        return reload_from_disk(app);
    case 4:
        return focused_text(app) ? save_focused(app, io::after_save::Stay{}) : Task::none();
    case 5: {
        if (!focused_writable(app))
            return Task::none();
        gui::FileDialog dialog;
        dialog.kind = gui::FileDialog::Kind::SaveFile;
        dialog.title = "Save As";
        dialog.suggested_name = app.active_document().display_name();
        // The document and its revision are fixed now, before the dialog opens, so the chosen path
        // applies to this document even if the focus has moved by the time the answer comes.
        io::SavePurpose purpose{std::nullopt, io::after_save::Stay{}, app.active_pane().document,
                                app.active_document().revision()};
        return gui::file_dialog(std::move(dialog), [purpose](std::vector<std::string> paths) -> Message {
            return msg::SavePathChosen{paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()),
                                       purpose};
        });
    }
    case 6:
        return run_app_action(app, AppAction::ClosePane, false);
    case 7:
        // Without unsaved changes the editor exits at once; otherwise the Quit prompt is put up
        // and the decision waits for its answer.
        if (!app.has_unsaved_changes())
            return app.exit_saving(true);
        app.prompt = prompt::Quit{true};
        return Task::none();
    case 24:
        toggle_pin_active_file(app);
        return Task::none();
    case 25:
    case 26:
        if (focused_writable(app)) {
            modes::EditContext ctx = app.context();
            bool changed = command == 25 ? ctx.doc().undo() : ctx.doc().redo();
            modes::vim::restore_step(ctx, changed);
        }
        return Task::none();
    case 27:
    case 28: {
        if (!focused_text(app))
            return Task::none();
        modes::EditContext ctx = app.context();
        // Read before the cut, which takes the selected text away. With nothing to copy the
        // command ends here and the clipboard keeps what it had.
        auto text = modes::standard::clipboard_text(ctx);
        if (!text)
            return Task::none();
        // A copy ends a visual selection as a vim yank does. The >= relies on VimMode listing its
        // visual modes from Visual onward.
        if (command == 27)
            modes::standard::cut(ctx);
        else if (ctx.pane.vim_mode >= VimMode::Visual) {
            ctx.pane.vim_mode = VimMode::Normal;
            ctx.collapse();
        }
        return Task(gui::clipboard_write(std::move(*text)));
    }
    case 29:
        if (!focused_writable(app))
            return Task::none();
        // Nothing is pasted here: the text arrives later as a ClipboardText message, which goes to
        // paste_text.
        return gui::clipboard_read(
            [](std::optional<std::string> text) -> Message { return msg::ClipboardText{std::move(text)}; });
    case 30:
    case 31:
        if (focused_writable(app)) {
            modes::EditContext ctx = app.context();
            modes::standard::indent(ctx, command == 30);
        }
        return Task::none();
    case 32:
        if (focused_text(app)) {
            modes::EditContext ctx = app.context();
            modes::complete::run(ctx, modes::complete::Direction::Previous);
        }
        return Task::none();
    case 33:
        if (focused_writable(app))
            return run_vim_command(app, "renumber");
        return Task::none();
    case 34:
        if (focused_text(app)) {
            modes::EditContext ctx = app.context();
            // The visual selection ends on the last character, not after it: 10 characters select
            // 0 to 9. An empty buffer gives 0 to 0, as 0 - 1 would wrap. In Insert mode, and
            // outside Vim, the standard selection is used.
            if (vim && ctx.pane.vim_mode != VimMode::Insert) {
                ctx.pane.vim_mode = VimMode::Visual;
                ctx.select(text::CharOffset(0), text::CharOffset(ctx.length() > 0 ? ctx.length() - 1 : 0));
            } else {
                modes::standard::select_all(ctx);
            }
        }
        return Task::none();
    case 35:
        if (focused_text(app)) {
            modes::EditContext ctx = app.context();
            // Anchor and caret both sit on the caret; VisualLine mode is what makes the selection
            // cover the whole line.
            if (vim) {
                ctx.pane.vim_mode = VimMode::VisualLine;
                ctx.select(ctx.caret(), ctx.caret());
            } else {
                modes::standard::select_caret_line(ctx);
            }
        }
        return Task::none();
    case 36:
    case 39:
        return focused_text(app) ? open_find_row(app, command == 39) : Task::none();
    case 37:
    case 38:
        return run_app_action(app, AppAction::FindStep, command == 37);
    case 40:
    case 41:
    case 42:
        // Commands 40, 41 and 42 become the kinds 0, 1 and 2, so the first three values of
        // PromptKind must stay in the menu's order.
        if (focused_text(app))
            app.standard_prompt = modes::standard::Prompt{static_cast<modes::standard::PromptKind>(command - 40), {}};
        return Task::none();
    case 43:
    case 44:
        split_focused_pane(app, command == 43);
        // The split changes the panes' heights, so the count of visible lines must be worked out
        // again.
        config::recompute_visible_lines(app);
        return Task::none();
    case 45:
        focus_next_pane(app, true);
        return Task::none();
    case 46:
        return toggle_markdown_preview(app);
    case 53:
        // Sent as a message so that the SetWrap handler also resets the sideways scroll and saves
        // the setting.
        return update(app, msg::SetWrap{!app.wrap});
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        fold_menu(app, command);
        return Task::none();
    case 59:
        config::set_font_size(app, app.font_size + 1);
        return Task::none();
    case 60:
        config::set_font_size(app, app.font_size - 1);
        return Task::none();
    case 61:
        // The ResetZoom message sets the same 15; change both together.
        config::set_font_size(app, 15);
        return Task::none();
    case 62:
        app.open_settings();
        return Task::none();
    case 63:
        app.help_open = true;
        return Task::none();
    case 64:
        return update(app, msg::ShowLicences{});
    case 65:
        return update(app, msg::ShowAbout{});
    case 66:
        // Closes the whole tab with all its panes, where command 6 closes only the focused pane.
        if (!app.tabs.empty())
            return app.request_close(tab_target(app.tabs.entries()[app.tabs.active()].id));
        return Task::none();
    case 67:
    case 68:
        app.tabs.cycle_visible(command == 67 ? 1 : -1);
        return Task::none();
    case 69:
        return toggle_active_group(app);
    case 70:
    case 71:
        app.group_with_neighbour(command == 70 ? -1 : 1);
        return Task::none();
    case 72:
        return ungroup_active_tab(app);
    case 73:
        return rename_active_group(app);
    case 74:
        if (auto id = app.active_tab_id())
            return update(app, msg::BeginRename{StripTarget{TargetKind::Tab, *id}});
        return Task::none();
    case 75:
        if (auto id = app.active_tab_id())
            return update(app, msg::OpenColorMenu{StripTarget{TargetKind::Tab, *id}});
        return Task::none();
    default:
        // Numbers without a case are offered to the comparison commands, and one they don't know
        // either does nothing.
        return comparison_menu_command(app, command).value_or(Task::none());
    }
}

// The tests run in order and the first match wins. A command that matches nothing, or whose
// condition on the focus fails, falls through to the end and does nothing, without a message.
Task run_vim_command(EditorApp& app, const std::string& command) {
    if (auto compared = comparison_command(app, command))
        return std::move(*compared);
    bool text = focused_text(app);
    bool writable = focused_writable(app);
    if (command == "q!") {
        if (app.tabs.empty())
            return Task::none();
        // Goes straight to perform_close, where "q" goes through request_close.
        return app.perform_close(pane_target(app.active_pane().id));
    }
    if (command == "sp" || command == "split" || command == "vsp" || command == "vsplit") {
        // Only the vertical forms start with 'v', so the first letter is enough to tell the
        // direction.
        split_focused_pane(app, command[0] == 'v');
        config::recompute_visible_lines(app);
        return Task::none();
    }
    if (command.starts_with("tabe ")) {
        std::string path = trim_spaces(std::string_view(command).substr(5));
        if (!path.empty()) {
            app.open_file_in_new_tab(path);
            config::recompute_visible_lines(app);
        }
        return Task::none();
    }
    if (command == "tabc")
        return run_menu_command(app, 66);
    // parse_command gives nothing for a command that is not its own, and the tests below go on.
    // Otherwise it holds either a refusal to show or the arguments to run. On a read-only text
    // this is skipped, so no refusal appears either.
    if (writable)
        if (auto renumber = modes::basic::parse_command(command)) {
            if (auto* refusal = std::get_if<std::string>(&*renumber)) {
                app.set_status(Status::failure(*refusal));
            } else {
                auto args = std::get<modes::basic::RenumberArgs>(*renumber);
                app.set_status(modes::basic::run_renumber(app.active_document_mut(), args.start, args.step));
                modes::EditContext ctx = app.context();
                // Renumbering may shorten the text and leave the caret past its end, so it is
                // clamped against the buffer as it is now.
                ctx.set_caret(modes::clamp_to(ctx.buffer(), ctx.caret()));
            }
            return Task::none();
        }
    if (command.starts_with("e ")) {
        std::string path = trim_spaces(std::string_view(command).substr(2));
        if (!path.empty())
            app.open_guarded(path);
        return Task::none();
    }
    // A byte view has no text but is let through, so that save_focused can tell the user why
    // nothing is saved.
    if (command == "w")
        return text || app.active_document().is_bytes() ? save_focused(app, io::after_save::Stay{}) : Task::none();
    if (command == "wq") {
        if (app.tabs.empty())
            return Task::none();
        // The pane closes only once the save succeeded, so a failed save never loses the text.
        return save_focused(app, io::after_save::Close{pane_target(app.active_pane().id)});
    }
    if (command.starts_with("w ")) {
        if (app.active_document().is_bytes()) {
            app.set_status(Status::attention("Byte view is read-only"));
            return Task::none();
        }
        std::string path = trim_spaces(std::string_view(command).substr(2));
        if (!path.empty() && text)
            app.write_to_named_path(path);
        return Task::none();
    }
    if (command == "q")
        return run_app_action(app, AppAction::ClosePane, false);
    if ((command == "preview" || command == "mdpreview") && text)
        return toggle_markdown_preview(app);
    if (text) {
        modes::EditContext ctx = app.context();
        std::size_t caret_line = ctx.line_of(ctx.caret());
        if (command.starts_with("'<,'>s/")) {
            std::size_t a = ctx.line_of(ctx.anchor()), b = caret_line;
            modes::vim::handle_replace(ctx, std::string_view(command).substr(5), std::min(a, b), std::max(a, b));
            return Task::none();
        }
        if (command.starts_with("%s/")) {
            // Drops the "%" and names every line instead: a text of 20 lines gives 0 to 19.
            modes::vim::handle_replace(ctx, std::string_view(command).substr(1), 0, ctx.line_count() - 1);
            return Task::none();
        }
        if (command.starts_with("s/")) {
            modes::vim::handle_replace(ctx, command, caret_line, caret_line);
            return Task::none();
        }
    }
    // Works without a focused text too. Only the highlight goes; last_search stays, so the search
    // can still be stepped.
    if (command == "noh" || command == "nohlsearch")
        app.search_highlight = false;
    return Task::none();
}

} // namespace editor::app
