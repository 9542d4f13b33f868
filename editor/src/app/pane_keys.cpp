// Keys that reached the focused document: paging, chords, then the standard or the vim key map.

#include "comparison.hpp"
#include "input.hpp"

#include <editor/config/preferences.hpp>
#include <editor/modes/complete.hpp>
#include <editor/modes/menu.hpp>
#include <editor/modes/vim.hpp>

#include <algorithm>

namespace editor::app {

namespace {

using gui::NamedKey;

// Turns what the standard key map decided into work for the app: a clipboard task, an open prompt
// or an application action. An outcome of another kind needs nothing more and gives an empty task.
Task shortcut_outcome(EditorApp& app, modes::standard::ShortcutOutcome outcome) {
    namespace out = modes::standard::outcome;
    if (auto* copy = std::get_if<out::CopyText>(&outcome))
        return Task(gui::clipboard_write(std::move(copy->text)));
    if (std::holds_alternative<out::ReadClipboard>(outcome))
        return gui::clipboard_read(
            [](std::optional<std::string> text) -> Message { return msg::ClipboardText{std::move(text)}; });
    if (auto* prompt = std::get_if<out::OpenPrompt>(&outcome)) {
        app.standard_prompt = modes::standard::Prompt{prompt->kind, {}};
        return Task::none();
    }
    if (auto* action = std::get_if<out::Action>(&outcome))
        return run_app_action(app, static_cast<AppAction>(action->kind), action->flag);
    return Task::none();
}

// The chords held with the command key (step 5 of the chords).
std::optional<Task> command_chord(EditorApp& app, const ui::keys::KeyPress& key) {
    char letter = key.chord_letter();
    // The two kinds of empty answer differ: nullopt means the key was not taken and pane_key goes
    // on to its next step, while Task::none() means it was taken and there is nothing left to run.
    if (letter == 0 || !key.mods.command)
        return std::nullopt;
    bool bytes = app.active_document().is_bytes();
    switch (letter) {
    // On many layouts '+' is Shift and '=', so both zoom in and Shift is not needed.
    case '+':
    case '=':
        config::set_font_size(app, app.font_size + 1);
        return Task::none();
    case '-':
        config::set_font_size(app, app.font_size - 1);
        return Task::none();
    case '0':
        config::set_font_size(app, 15);
        return Task::none();
    case '/':
        app.help_open = true;
        return Task::none();
    case '[':
        app.tabs.cycle_visible(-1);
        return Task::none();
    case ']':
        app.tabs.cycle_visible(1);
        return Task::none();
    case 'n':
        // Without Shift the key is handed back as not taken.
        if (key.mods.shift)
            return run_menu_command(app, Command::NewWindow);
        return std::nullopt;
    case 'o':
        return run_menu_command(app, Command::Open);
    case 'q':
        return run_menu_command(app, Command::Quit);
    case 's':
        if (bytes) {
            app.set_status(Status::attention("Byte view is read-only"));
            return Task::none();
        }
        return app.request_save(io::after_save::Stay{});
    case 't':
        app.create_new_tab();
        return Task::none();
    case 'f':
        return run_menu_command(app, key.mods.alt ? Command::Replace : Command::Find);
    case 'z':
        return run_menu_command(app, key.mods.shift ? Command::Redo : Command::Undo);
    default:
        if (letter >= '1' && letter <= '9') {
            // Counts from zero among the visible tabs: '1' selects index 0 and '9' selects index
            // 8.
            app.tabs.select_visible_nth(static_cast<std::size_t>(letter - '1'));
            return Task::none();
        }
        return std::nullopt;
    }
}

} // namespace

// Offers the key to each numbered step in turn, and the first to take it ends the run, so the
// order of the steps decides which meaning wins. An editor pane must be active, as the pane and
// its document are used at once.
Task pane_key(EditorApp& app, const ui::keys::KeyPress& key) {
    EditorPane& pane = app.active_pane_mut();
    bool vim = app.keymap_profile == KeymapProfile::Vim;
    // 1. A completion chord, or any other key ends the completion session.
    std::optional<modes::complete::Direction> completion =
        modes::complete::chord(key, vim, pane.vim_mode == VimMode::Insert);
    if (!completion)
        pane.completion.reset();
    // 2. The byte view.
    if (app.active_document().is_bytes() && pane.vim_mode != VimMode::Command) {
        // A key held with Control is kept from byte navigation unless its letter is v, and one
        // held with the command key is kept from it as well, so those go on to the chords below.
        bool plain = !key.held.control || key.chord_letter() == 'v';
        if (plain && !key.mods.command && app.handle_byte_navigation(key))
            return Task::none();
    }
    bool text = app.active_document().text() != nullptr;
    // 3. Paging, in either key map.
    if (text && (key.is(NamedKey::PageDown) || key.is(NamedKey::PageUp))) {
        modes::EditContext ctx = app.context();
        // A pane with 0 visible lines still pages by one. The count is made a signed long first,
        // because PageUp needs its negative: 40 visible lines scroll by -40.
        long visible = static_cast<long>(std::max<std::size_t>(pane.visible_lines, 1));
        modes::vim::page_scroll(ctx, key.is(NamedKey::PageDown) ? visible : -visible);
        app.auto_scroll();
        return Task::none();
    }
    // 4. The pending vim input lasts one key.
    modes::VimPending pending = std::exchange(pane.vim_pending, {});
    // 5. The changes of a diff pane: F7 in the standard key map (vim's are in its tables).
    if (text)
        if (auto changed = comparison_pane_key(app, key, vim))
            return std::move(*changed);
    // 6. Chords.
    if (key.mods.command || key.held.control) {
        if (completion && text) {
            modes::EditContext ctx = app.context();
            modes::complete::run(ctx, *completion);
            app.auto_scroll();
            return Task::none();
        }
        if (key.held.control && key.is(NamedKey::Tab)) {
            app.tabs.cycle_visible(key.held.shift ? -1 : 1);
            return Task::none();
        }
        // The standard key map comes before the shared chords, so where both know a chord its own
        // meaning wins. Only NotHandled lets the key go on.
        if (!vim && text) {
            modes::EditContext ctx = app.context();
            auto outcome = modes::standard::handle_shortcut(ctx, key);
            if (!std::holds_alternative<modes::standard::outcome::NotHandled>(outcome)) {
                Task task = shortcut_outcome(app, std::move(outcome));
                app.auto_scroll();
                return task;
            }
        }
        // Shared by both key maps, and reached by the byte view too, since it needs no text.
        if (auto task = command_chord(app, key)) {
            app.auto_scroll();
            return std::move(*task);
        }
        // Cut, copy and paste run as menu commands, so a chord does exactly what the menu does.
        // The vim mode is passed along because it helps decide whether the key is such a chord.
        if (auto clipboard = modes::menu::clipboard_chord(vim, pane.vim_mode, key)) {
            Task task = run_menu_command(app, *clipboard);
            app.auto_scroll();
            return task;
        }
        // Vim's own Control chords are rows of its tables.
        Task task = vim && key.held.control && !key.mods.command ? vim_key(app, key, pending) : Task::none();
        app.auto_scroll();
        return task;
    }
    // A plain key that the byte view did not take ends here, as the key maps below work on text.
    if (!text)
        return Task::none();
    // 7. The key maps.
    Task task = Task::none();
    if (!vim) {
        modes::EditContext ctx = app.context();
        modes::standard::handle_key(ctx, key);
    } else {
        task = vim_key(app, key, pending);
    }
    app.auto_scroll();
    return task;
}

// The text comes from an earlier clipboard read, and the tab or document may have changed since,
// so everything is tested again here. An empty optional means there was nothing to paste.
Task paste_text(EditorApp& app, std::optional<std::string> text) {
    if (!text || app.tabs.empty() || app.active_is_host_tab() || app.active_document().text() == nullptr)
        return Task::none();
    modes::EditContext ctx = app.context();
    if (ctx.read_only())
        return Task::none();
    // The visual range is read while the pane is still in its visual mode, and only then does the
    // mode become Normal. Selecting that range makes the paste replace all that the visual
    // selection covered.
    if (app.keymap_profile == KeymapProfile::Vim && ctx.pane.vim_mode >= VimMode::Visual) {
        auto range = modes::vim::visual_range(ctx);
        ctx.pane.vim_mode = VimMode::Normal;
        if (range)
            ctx.select(range->range.start(), range->range.end());
    }
    // Ending the undo group before and after the paste makes it a step of its own, so one undo
    // takes back the paste and not the typing around it.
    ctx.doc().end_undo_group();
    modes::standard::paste(ctx, *text);
    ctx.doc().end_undo_group();
    app.auto_scroll();
    return Task::none();
}

} // namespace editor::app
