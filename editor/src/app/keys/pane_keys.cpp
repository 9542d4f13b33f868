// Keys that reached the focused document: paging, chords, then the standard or the vim key map.

#include "comparison/flow/flow.hpp"
#include "input.hpp"

#include <editor/settings/preferences.hpp>
#include <editor/modes/complete.hpp>
#include <editor/modes/menu.hpp>
#include <editor/modes/vim.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace editor::app {

namespace {

using gui::NamedKey;

// Turns what the standard key map asked for into a task for the app, as that map works on an edit
// context and cannot reach the clipboard or the app's actions itself. An outcome with no branch
// here needs nothing more.
Task shortcut_outcome(EditorApp& app, modes::standard::ShortcutOutcome outcome) {
    namespace out = modes::standard::outcome;
    if (auto* copy = std::get_if<out::CopyText>(&outcome))
        return Task(gui::clipboard_write(std::move(copy->text)));
    // The text does not come back from this call: it arrives later as a ClipboardText message, and
    // may be absent.
    if (std::holds_alternative<out::ReadClipboard>(outcome))
        return gui::clipboard_read(
            [](std::optional<std::string> text) -> Message { return msg::ClipboardText{std::move(text)}; });
    if (auto* prompt = std::get_if<out::OpenPrompt>(&outcome)) {
        app.standard_prompt = modes::standard::Prompt{prompt->kind, {}};
        return Task::none();
    }
    // The cast holds only while the numbers in kind follow the order of AppAction, so a change to
    // one must be made in the other.
    if (auto* action = std::get_if<out::Action>(&outcome))
        return run_app_action(app, static_cast<AppAction>(action->kind), action->flag);
    return Task::none();
}

// The chords held with the command key, one row each: the key's character and what it runs. A row that
// answers none leaves the chord to the steps after it.
using CommandChord = std::optional<Task> (*)(EditorApp&, const ui::keys::KeyPress&);

struct CommandChordRow {
    char key;
    std::string_view name;
    CommandChord run;
};

// A step of 0 does not mean no change: it sets the size back to 15. Any other step is added to the
// present size, so 15 with a step of 1 gives 16.
std::optional<Task> font_size_by(EditorApp& app, int step) {
    config::set_font_size(app, step == 0 ? 15 : app.font_size + step);
    return Task::none();
}

std::optional<Task> larger_text(EditorApp& app, const ui::keys::KeyPress&) {
    return font_size_by(app, 1);
}

std::optional<Task> smaller_text(EditorApp& app, const ui::keys::KeyPress&) {
    return font_size_by(app, -1);
}

std::optional<Task> default_text_size(EditorApp& app, const ui::keys::KeyPress&) {
    return font_size_by(app, 0);
}

std::optional<Task> open_help(EditorApp& app, const ui::keys::KeyPress&) {
    app.help_open = true;
    return Task::none();
}

std::optional<Task> previous_tab(EditorApp& app, const ui::keys::KeyPress&) {
    app.tabs.cycle_visible(-1);
    return Task::none();
}

std::optional<Task> next_tab(EditorApp& app, const ui::keys::KeyPress&) {
    app.tabs.cycle_visible(1);
    return Task::none();
}

// Without Shift the chord is declined and goes on to the clipboard chords and, if none fits, to
// Vim's tables.
std::optional<Task> new_window(EditorApp& app, const ui::keys::KeyPress& key) {
    if (key.mods.shift)
        return run_menu_command(app, Command::NewWindow);
    return std::nullopt;
}

std::optional<Task> open_file(EditorApp& app, const ui::keys::KeyPress&) {
    return run_menu_command(app, Command::Open);
}

std::optional<Task> quit(EditorApp& app, const ui::keys::KeyPress&) {
    return run_menu_command(app, Command::Quit);
}

// A byte document is answered with a status message and no save is requested. The chord still
// counts as taken, so no later step sees it.
std::optional<Task> save(EditorApp& app, const ui::keys::KeyPress&) {
    if (app.active_document().is_bytes()) {
        app.set_status(Status::attention("Byte view is read-only"));
        return Task::none();
    }
    return app.request_save(io::after_save::Stay{});
}

std::optional<Task> new_tab(EditorApp& app, const ui::keys::KeyPress&) {
    app.create_new_tab();
    return Task::none();
}

std::optional<Task> find_or_replace(EditorApp& app, const ui::keys::KeyPress& key) {
    return run_menu_command(app, key.mods.alt ? Command::Replace : Command::Find);
}

std::optional<Task> undo_or_redo(EditorApp& app, const ui::keys::KeyPress& key) {
    return run_menu_command(app, key.mods.shift ? Command::Redo : Command::Undo);
}

// Works only for the digits 1 to 9, which are the only rows that use it: '3' - '1' is 2, the third
// tab counted from 0. A 0 would wrap round to a huge number.
std::optional<Task> nth_tab(EditorApp& app, const ui::keys::KeyPress& key) {
    app.tabs.select_visible_nth(static_cast<std::size_t>(key.chord_letter() - '1'));
    return Task::none();
}

// Larger text has two rows because plus and equals share a key on many keyboards, so the chord
// works with or without Shift. Keys must be ASCII, and no key may appear twice, since the index
// below keeps just the last row for each.
constexpr std::array kCommandChords{
    CommandChordRow{'+', "larger text", larger_text},
    CommandChordRow{'=', "larger text", larger_text},
    CommandChordRow{'-', "smaller text", smaller_text},
    CommandChordRow{'0', "default text size", default_text_size},
    CommandChordRow{'/', "help", open_help},
    CommandChordRow{'[', "previous tab", previous_tab},
    CommandChordRow{']', "next tab", next_tab},
    CommandChordRow{'n', "new window (with Shift)", new_window},
    CommandChordRow{'o', "open", open_file},
    CommandChordRow{'q', "quit", quit},
    CommandChordRow{'s', "save", save},
    CommandChordRow{'t', "new tab", new_tab},
    CommandChordRow{'f', "find, or replace with Alt", find_or_replace},
    CommandChordRow{'z', "undo, or redo with Shift", undo_or_redo},
    CommandChordRow{'1', "first tab", nth_tab},
    CommandChordRow{'2', "second tab", nth_tab},
    CommandChordRow{'3', "third tab", nth_tab},
    CommandChordRow{'4', "fourth tab", nth_tab},
    CommandChordRow{'5', "fifth tab", nth_tab},
    CommandChordRow{'6', "sixth tab", nth_tab},
    CommandChordRow{'7', "seventh tab", nth_tab},
    CommandChordRow{'8', "eighth tab", nth_tab},
    CommandChordRow{'9', "ninth tab", nth_tab},
};

// The rows indexed by their key, built when the program is compiled.
constexpr auto kCommandChordIndex = [] {
    // The braces set every entry to null, which command_chord reads as a key with no chord. A row
    // whose key lay outside the 128 entries would stop the build, as the index is worked out at
    // compile time.
    std::array<CommandChord, 128> index{};
    for (const CommandChordRow& row : kCommandChords)
        index[static_cast<unsigned char>(row.key)] = row.run;
    return index;
}();

// The range test has to come before the lookup, as a letter outside ASCII would read past the
// index. An empty result means either that no row has the key or that its function declined it.
std::optional<Task> command_chord(EditorApp& app, const ui::keys::KeyPress& key) {
    const char letter = key.chord_letter();
    if (letter == 0 || !key.mods.command || static_cast<unsigned char>(letter) >= kCommandChordIndex.size())
        return std::nullopt;
    const CommandChord run = kCommandChordIndex[static_cast<unsigned char>(letter)];
    return run == nullptr ? std::nullopt : run(app, key);
}

} // namespace

// The steps run in a fixed order and most of them return once they take the key, so moving one
// changes which meaning of a shared key wins. The caller must have an active pane with a document.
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
        // A chord with Control skips the byte keys and goes on to the chords below. Control with v
        // is let through to them, unless it also counts as a command chord.
        bool plain = !key.held.control || key.chord_letter() == 'v';
        if (plain && !key.mods.command && app.handle_byte_navigation(key))
            return Task::none();
    }
    // Guards the steps below that call context(), which ends the program for a byte document.
    bool text = app.active_document().text() != nullptr;
    // 3. Paging, in either key map and every vim mode, before vim's half-typed command is taken: a page turned
    // between an operator and its motion leaves both the operator and a waiting count in place.
    const bool paging = key.is(NamedKey::PageDown) || key.is(NamedKey::PageUp);
    if (text && paging) {
        modes::EditContext ctx = app.context();
        // At least one line, so that a pane with no visible lines recorded still moves. The value
        // is signed because paging up negates it.
        long visible = static_cast<long>(std::max<std::size_t>(pane.visible_lines, 1));
        modes::vim::page_scroll(ctx, key.is(NamedKey::PageDown) ? visible : -visible);
        app.auto_scroll();
        return Task::none();
    }
    // 4. The vim prefix lasts one key; the count stays until a command takes it.
    modes::VimPrefix pending = std::exchange(pane.vim_pending.prefix, {});
    // 5. The changes of a diff pane: F7 in the standard key map (vim's are in its tables).
    if (text)
        if (auto changed = comparison_pane_key(app, key, vim))
            return std::move(*changed);
    // 6. Chords.
    if (key.mods.command || key.held.control) {
        // Completion comes first among the chords, so a key it claims is not also read as a
        // shortcut or a Vim chord.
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
        // The standard map sees the chord before the shared table does, so where both know a key
        // the standard meaning wins. NotHandled lets it go on.
        if (!vim && text) {
            modes::EditContext ctx = app.context();
            auto outcome = modes::standard::handle_shortcut(ctx, key);
            if (!std::holds_alternative<modes::standard::outcome::NotHandled>(outcome)) {
                // The outcome is carried out before scrolling, because an action may move the
                // caret or change the active pane.
                Task task = shortcut_outcome(app, std::move(outcome));
                app.auto_scroll();
                return task;
            }
        }
        // Shared by both key maps and by byte documents, which is why it does not depend on text
        // being there.
        if (auto task = command_chord(app, key)) {
            app.auto_scroll();
            return std::move(*task);
        }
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
    // Plain keys end here for a byte document: its own keys were handled in step 2, and the
    // standard map below needs a text context.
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

// Checks the tab for itself and does not rely on the state at the time of the request. Absent
// text, a host tab, a byte document and a read-only one all end without a change.
Task paste_text(EditorApp& app, std::optional<std::string> text) {
    if (!text || app.tabs.empty() || app.active_is_host_tab() || app.active_document().text() == nullptr)
        return Task::none();
    modes::EditContext ctx = app.context();
    if (ctx.read_only())
        return Task::none();
    if (app.keymap_profile == KeymapProfile::Vim && ctx.pane.vim_mode >= VimMode::Visual) {
        // The range is read while the pane is still in a visual mode, and only then is the mode
        // set to Normal. The range becomes the selection, so that the paste applies to what was
        // marked.
        auto range = modes::vim::visual_range(ctx);
        ctx.pane.vim_mode = VimMode::Normal;
        if (range)
            ctx.select(range->range.start(), range->range.end());
    }
    // Closing the undo group on both sides keeps the paste apart from the typing before and after
    // it, so that it can be undone by itself.
    ctx.doc().end_undo_group();
    modes::standard::paste(ctx, *text);
    ctx.doc().end_undo_group();
    app.auto_scroll();
    return Task::none();
}

} // namespace editor::app
