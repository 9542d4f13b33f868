// The vim command line's commands, the application actions the key maps reach, and running a menu command
// through its entry in the menu table.

#include "comparison/flow/flow.hpp"
#include "app/keys/input.hpp"

#include <editor/settings/preferences.hpp>
#include <editor/modes/basic.hpp>
#include <editor/modes/complete.hpp>
#include <editor/modes/find_bar.hpp>
#include <editor/modes/menu.hpp>
#include <editor/modes/vim.hpp>

#include <algorithm>

namespace editor::app {

namespace {

// Strips spaces and tabs from both ends and leaves inner ones alone, so a path with spaces in its
// name survives. For "  my file.txt " first is 2 and last is 12, which gives the 11 characters of
// "my file.txt". Blank text gives an empty string, which the callers below take as "no path
// typed".
std::string trim_spaces(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

// The order of the tests matters: the document is asked for only once there is a tab and it is not
// a host tab. A document whose text() is null also counts as no text.
bool focused_text(const EditorApp& app) {
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_document().text() != nullptr;
}

bool focused_writable(const EditorApp& app) {
    return focused_text(app) && !app.active_document().read_only;
}

// Refuses only the byte view; a read-only text document is not stopped here. On a refusal `then`
// is dropped, so "wq" on a byte view shows the message and leaves the pane open.
Task save_focused(EditorApp& app, io::AfterSave then) {
    if (app.active_document().is_bytes()) {
        app.set_status(Status::attention("Byte view is read-only"));
        return Task::none();
    }
    return app.request_save(std::move(then));
}

// Copies the focused pane, gives the copy its own id and puts it beside or below the original. The
// focus moves to the copy only if the layout took it.
void split_focused_pane(EditorApp& app, bool side_by_side) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return;
    EditorTab& tab = app.active_tab_mut();
    EditorPane copy = app.active_pane();
    // The id is used up even if the split is then refused, which only leaves a gap in the
    // numbering.
    PaneId id = app.next_pane_id++;
    copy.id = id;
    // A vim prefix typed in the old pane must not carry over, or the copy would take its first key
    // as the rest of that command.
    copy.vim_pending.prefix = {};
    // The optional tells how the split went: split_leaf empties it when it places the pane, and a
    // leaf that is still there means nothing was split.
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
    if (ids.empty() || it == ids.end())
        return;
    std::size_t index = static_cast<std::size_t>(it - ids.begin());
    // Wraps at both ends. With three panes, forward from index 2 gives 3 % 3 = 0, and back from
    // index 0 gives (0 + 3 - 1) % 3 = 2. The size is added before the 1 is taken off because the
    // index is unsigned.
    tab.focused = ids[forward ? (index + 1) % ids.size() : (index + ids.size() - 1) % ids.size()];
}

// What `flag` means depends on the action: side by side for Split, forward for FocusPane and
// FindStep, and the argument of open_find_row for OpenFindBar. The other actions ignore it.
Task run_app_action(EditorApp& app, AppAction action, bool flag) {
    switch (action) {
    case AppAction::ClosePane:
        if (app.tabs.empty())
            return Task::none();
        // A host tab is closed as a whole tab, while an editor tab loses just its focused pane.
        if (app.active_is_host_tab())
            return app.request_close(tab_target(app.tabs.entries()[app.tabs.active()].id));
        return app.request_close(pane_target(app.active_pane().id));
    case AppAction::SaveAs:
        return run_menu_command(app, Command::SaveAs);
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
        // Vim searches in the text itself, with no bar. Otherwise an open bar takes the step, and
        // with the bar closed the last search opens it again first, so that there is a bar to
        // step.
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

// Closes the menu bar before the command runs. The command's work is reached through its menu
// entry, so a command passed here must have one.
Task run_menu_command(EditorApp& app, Command command) {
    app.menu_state = ui::menu::bar_state::Closed{};
    return modes::menu::entry_for(command)->run(app);
}

// Tries the commands in order and returns at the first match. The comparison's commands come
// first, so they win over a name used below. A command that nothing matches ends without a
// message.
Task run_vim_command(EditorApp& app, const std::string& command) {
    if (auto compared = comparison_command(app, command))
        return std::move(*compared);
    bool text = focused_text(app);
    bool writable = focused_writable(app);
    // Goes straight to perform_close, where "q" goes through request_close.
    if (command == "q!") {
        if (app.tabs.empty())
            return Task::none();
        return app.perform_close(pane_target(app.active_pane().id));
    }
    if (command == "sp" || command == "split" || command == "vsp" || command == "vsplit") {
        // Only the vertical spellings begin with 'v', so "vsp" splits side by side and "sp" splits
        // top and bottom.
        split_focused_pane(app, command[0] == 'v');
        config::recompute_visible_lines(app);
        return Task::none();
    }
    if (command.starts_with("tabe ")) {
        // Skips the five characters of "tabe ", so "tabe a.txt" leaves "a.txt". If typed_path
        // gives no path, nothing opens.
        std::string typed = trim_spaces(std::string_view(command).substr(5));
        if (typed.empty())
            return Task::none();
        if (auto path = app.typed_path(typed)) {
            app.open_file_in_new_tab(*path);
            config::recompute_visible_lines(app);
        }
        return Task::none();
    }
    if (command == "tabc")
        return run_menu_command(app, Command::CloseTab);
    // Tried only on writable text. A line that parse_command doesn't know falls through to the
    // commands below; one it knows holds either a refusal to show or the start and step to use.
    if (writable)
        if (auto renumber = modes::basic::parse_command(command)) {
            if (auto* refusal = std::get_if<std::string>(&*renumber)) {
                app.set_status(Status::failure(*refusal));
            } else {
                auto args = std::get<modes::basic::RenumberArgs>(*renumber);
                app.set_status(modes::basic::run_renumber(app.active_document_mut(), args.start, args.step));
                modes::EditContext ctx = app.context();
                // Renumbering can change the length of the text, so the old caret may lie outside
                // it.
                ctx.set_caret(modes::clamp_to(ctx.buffer(), ctx.caret()));
            }
            return Task::none();
        }
    if (command.starts_with("e ")) {
        std::string typed = trim_spaces(std::string_view(command).substr(2));
        if (typed.empty())
            return Task::none();
        if (auto path = app.typed_path(typed))
            app.open_guarded(*path);
        return Task::none();
    }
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
        // The range prefix is five characters long, so "'<,'>s/a/b/" is handed on as "s/a/b/". The
        // anchor may be below the caret, hence the min and max for the first and last line.
        if (command.starts_with("'<,'>s/")) {
            std::size_t a = ctx.line_of(ctx.anchor()), b = caret_line;
            modes::vim::handle_replace(ctx, std::string_view(command).substr(5), std::min(a, b), std::max(a, b));
            return Task::none();
        }
        if (command.starts_with("%s/")) {
            modes::vim::handle_replace(ctx, std::string_view(command).substr(1), 0, ctx.line_count() - 1);
            return Task::none();
        }
        if (command.starts_with("s/")) {
            modes::vim::handle_replace(ctx, command, caret_line, caret_line);
            return Task::none();
        }
    }
    // Stands outside the text block, so it also works when no text is focused. The last search is
    // kept.
    if (command == "noh" || command == "nohlsearch")
        app.search_highlight = false;
    return Task::none();
}

} // namespace editor::app
