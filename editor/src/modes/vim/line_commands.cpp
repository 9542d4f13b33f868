// The tables of the modes that type: insert mode, and the command and search lines.

#include "tables.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>
#include <core/utf8_edit.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace editor::modes::vim {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace typing_keys {

using app::VimMode;
using gui::NamedKey;
using modes::InsertRepeat;

void editing_key(Press& p) {
    p.app.insert_editing_key(p.key);
}

// An insert begun with a count types its keys again, each time on a line of its own for "o" and "O".
void repeat_insert(app::EditorApp& app, const InsertRepeat& repeat) {
    // Starts at 1 because the first copy is the one typed by hand: a count of 3 replays twice, and
    // 0 or 1 not at all.
    for (std::size_t done = 1; done < repeat.times; ++done) {
        if (repeat.opening == InsertRepeat::Opening::Line) {
            EditContext ctx = app.context();
            open_line_as(ctx, false);
        }
        for (const ui::keys::KeptPress& kept : repeat.keys)
            (void)press(app, kept.press(), {});
    }
}

void leave_insert(Press& p) {
    // The repeat is taken out of the pane before it is replayed, or keep_for_repeat would collect
    // the replayed keys too. The replay comes before the mode changes, since press picks its table
    // by the mode.
    if (auto repeat = std::exchange(p.app.active_pane_mut().insert_repeat, std::nullopt))
        repeat_insert(p.app, *repeat);
    p.app.leave_insert_mode();
}

// Moves by buffer line, without asking about folds, and drops any selection. The column is read
// from the caret each time, so none is remembered across steps; a step off either end of the text
// does nothing.
void line_step(Press& p, bool down) {
    EditContext ctx = p.app.context();
    std::size_t line = ctx.line_of(ctx.caret()), column = ctx.column_of(ctx.caret());
    if (down ? line + 1 >= ctx.line_count() : line == 0)
        return;
    text::CharOffset target = ctx.at_column(down ? line + 1 : line - 1, column);
    ctx.select(target, target);
}

void insert_down(Press& p) {
    line_step(p, true);
}

void insert_up(Press& p) {
    line_step(p, false);
}

// Insert mode's moves collapse the selection rather than extend it.
void insert_move(Press& p, text::Motion motion) {
    EditContext ctx = p.app.context();
    if (auto target = ctx.buffer().motion(ctx.caret(), motion, 1))
        ctx.select(target->offset, target->offset);
}

void insert_left(Press& p) {
    insert_move(p, text::Motion::Left);
}

void insert_right(Press& p) {
    insert_move(p, text::Motion::Right);
}

void insert_line_start(Press& p) {
    insert_move(p, text::Motion::LineStart);
}

void insert_line_end(Press& p) {
    insert_move(p, text::Motion::LineEnd);
}

// The command and search lines cannot grow without bound from a held key or a huge input-method commit.
constexpr std::size_t kLineLimit = 64 * 1024;

// Deleting the last character left keeps the prompt open; it takes one more press, on the empty
// line, to leave it.
void line_backspace(Press& p) {
    if (p.app.prompt_line.empty())
        p.app.active_pane_mut().vim_mode = VimMode::Normal;
    else
        core::utf8::drop_last_char(p.app.prompt_line);
}

void line_escape(Press& p) {
    p.app.active_pane_mut().vim_mode = VimMode::Normal;
    p.app.prompt_line.clear();
}

// Enter searches for the search line's text, or runs the command line's command.
void line_enter(Press& p) {
    app::EditorPane& pane = p.app.active_pane_mut();
    std::string line = std::exchange(p.app.prompt_line, {});
    // Read before the pane returns to normal mode, as the mode alone tells a search from a
    // command.
    bool search = pane.vim_mode == VimMode::Search;
    pane.vim_mode = VimMode::Normal;
    if (search) {
        p.app.last_search = line;
        p.app.search_highlight = true;
        EditContext ctx = p.app.context();
        find_match(ctx, true);
        return;
    }
    auto first = line.find_first_not_of(" \t");
    auto last = line.find_last_not_of(" \t");
    // The command is not run here: press hands the request to its caller. Outer blanks go, so "  w
    // " has first and last both 2 and gives "w"; a line of blanks gives an empty command.
    p.request = request::RunCommand{first == std::string::npos ? std::string() : line.substr(first, last - first + 1)};
}

// Keys without a row here fall through to typing::insert_text, except Control chords, which then
// do nothing. A key may have one row only: building the index is fatal on a second.
constexpr std::array kInsert{
    Binding{named(NamedKey::Enter), "newline", "breaks the line, keeping its indent", editing_key},
    Binding{named(NamedKey::Backspace), "backspace", "deletes the character before the caret", editing_key},
    Binding{named(NamedKey::Delete), "delete", "deletes the character after the caret", editing_key},
    Binding{named(NamedKey::Escape), "leave", "back to normal mode", leave_insert},
    Binding{named(NamedKey::ArrowDown), "down", "one line down", insert_down},
    Binding{named(NamedKey::ArrowUp), "up", "one line up", insert_up},
    Binding{named(NamedKey::ArrowLeft), "left", "one character left", insert_left},
    Binding{named(NamedKey::ArrowRight), "right", "one character right", insert_right},
    Binding{named(NamedKey::Home), "line start", "to the line's start", insert_line_start},
    Binding{named(NamedKey::End), "line end", "to the line's end", insert_line_end},
    Binding{ctrl('w'), "next pane", "focuses the next pane", control::next_pane},
    Binding{ctrl(NamedKey::Enter), "open statement below", "opens a statement line below",
            control::open_statement_below},
    Binding{ctrl(NamedKey::Enter, true), "open statement above", "opens a statement line above",
            control::open_statement_above},
};

// Serves both the command and the search line; line_enter tells them apart.
constexpr std::array kCommandLine{
    Binding{named(NamedKey::Backspace), "backspace", "deletes the last character; on an empty line leaves it",
            line_backspace},
    Binding{named(NamedKey::Escape), "leave", "back to normal mode, forgetting the line", line_escape},
    Binding{named(NamedKey::Enter), "run", "searches for the line, or runs its command", line_enter},
    Binding{ctrl('w'), "next pane", "focuses the next pane", control::next_pane},
};

} // namespace typing_keys

// The rows have static storage, which the lookup index relies on, as it keeps pointers to them.
std::span<const Binding> insert_bindings() {
    return typing_keys::kInsert;
}

std::span<const Binding> command_line_bindings() {
    return typing_keys::kCommandLine;
}

namespace typing {

void insert_text(Press& p) {
    EditContext ctx = p.app.context();
    auto typed = standard::typed(p.key);
    if (!typed || ctx.read_only())
        return;
    // Pairing gets the first try, and nothing more is typed when it returns true. A block insert
    // skips it, so that just the typed text is put in and recorded.
    if (!ctx.pane.block_insert && standard::auto_pair(ctx, *typed))
        return;
    // The anchor may lie on either side of the caret; the typed text replaces what is between
    // them.
    text::CharOffset start = std::min(ctx.anchor(), ctx.caret()), end = std::max(ctx.anchor(), ctx.caret());
    if (ctx.edit(start, end, *typed)) {
        text::CharOffset after = start + core::utf8::char_count(*typed);
        ctx.select(after, after);
        if (ctx.pane.block_insert)
            ctx.pane.block_insert->text += *typed;
    }
}

void append_to_line(Press& p) {
    std::string& line = p.app.prompt_line;
    // The limit counts bytes, and text that would cross it is refused whole: at 65530 bytes six
    // more fit, seven do not.
    if (p.text.empty() || ui::keys::has_control_character(p.text) ||
        line.size() + p.text.size() > typing_keys::kLineLimit)
        return;
    line += p.text;
}

} // namespace typing

} // namespace editor::modes::vim
