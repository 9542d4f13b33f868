// Normal mode's table and the tables of its prefixes "g", "z" and the brackets.

#include "tables.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <array>

namespace editor::modes::vim {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace normal_keys {

using app::VimMode;
using gui::NamedKey;
using modes::InsertRepeat;

app::EditorPane& pane_of(Press& p) {
    return p.app.active_pane_mut();
}

// Enter, Backspace and Delete start an insert and act there, once for each of the count.
void editing_key(Press& p) {
    if (!p.app.enter_insert_mode())
        return;
    EditContext ctx = p.app.context();
    std::size_t count = take_count(ctx);
    for (std::size_t i = 0; i < count; ++i)
        p.app.insert_editing_key(p.key);
}

// Escape drops a pending key or operator and keeps a count for the next command; with nothing pending at all it
// hides the search's highlight.
void escape(Press& p) {
    if (no_prefix(p.prefix) && !pane_of(p).vim_pending.count)
        p.app.search_highlight = false;
}

// A "0" continues a count already being typed, so "1" then "0" makes 10; with no count pending it
// is the motion to the line's start.
void zero(Press& p) {
    if (pane_of(p).vim_pending.count)
        motion::count_digit(p);
    else
        motion::line_start(p);
}

// The count moves into the prefix so that it is still at hand when the character arrives: for
// "3rx" the prefix holds 3 and replace_with() reads it back from there. A read-only pane never
// starts waiting, so the next key is an ordinary command.
void start_replace(Press& p) {
    EditContext ctx = p.app.context();
    if (!ctx.read_only())
        ctx.pane.vim_pending.prefix = pending::Replace{take_count(ctx)};
}

// A count before an insert puts its text in that many times in all, when Escape ends it ("3ifoo", "2o").
void repeat_by_count(Press& p, std::size_t count, InsertRepeat::Opening opening) {
    // The mode test makes this depend on its callers having switched the pane to Insert first.
    // Where the insert was refused, no repeat is left behind to go off at some later Escape. A
    // count of 1 needs no record, since what is typed is already in once; "3i" stores 3, the
    // total, not the two extra copies.
    if (count > 1 && pane_of(p).vim_mode == VimMode::Insert)
        pane_of(p).insert_repeat = InsertRepeat{count, opening, {}};
}

// The order matters: the count is taken, the mode is switched, and only then is the repeat
// recorded, because repeat_by_count() does nothing outside Insert mode.
void insert(Press& p) {
    EditContext ctx = p.app.context();
    const std::size_t count = take_count(ctx);
    p.app.enter_insert_mode();
    repeat_by_count(p, count, InsertRepeat::Opening::None);
}

void append(Press& p) {
    EditContext ctx = p.app.context();
    const std::size_t count = take_count(ctx);
    enter_append(ctx);
    repeat_by_count(p, count, InsertRepeat::Opening::None);
}

// The count typed before the operator travels in the prefix, apart from any count typed after it;
// operator_key() multiplies the two, so "2d3w" covers 6 words. Read-only is not tested here,
// because a yank must work in such a pane; run_operator() turns away the other operators.
void start_operator(Press& p, text::Operator op) {
    EditContext ctx = p.app.context();
    ctx.pane.vim_pending.prefix = pending::Operator{op, take_count(ctx)};
}

void start_delete(Press& p) {
    start_operator(p, text::Operator::Delete);
}

void start_change(Press& p) {
    start_operator(p, text::Operator::Change);
}

void start_yank(Press& p) {
    start_operator(p, text::Operator::Yank);
}

// Both brackets share this handler, and the typed character is kept as the side that
// jump_to_change() reads later. Taking the first byte relies on the handler being bound only to
// "[" and "]", which have text.
void start_bracket(Press& p) {
    pane_of(p).vim_pending.prefix = pending::Bracket{p.text[0]};
}

// The fold prefix carries no data, so a count typed before "z" is not moved into it.
void start_z(Press& p) {
    pane_of(p).vim_pending.prefix = pending::Z{};
}

// The prompt's text belongs to the app and is shared with the command line, so it is cleared on
// entry; otherwise what was left from the last prompt would begin this one.
void search_line(Press& p) {
    pane_of(p).vim_mode = VimMode::Search;
    p.app.prompt_line.clear();
}

void command_line(Press& p) {
    pane_of(p).vim_mode = VimMode::Command;
    p.app.prompt_line.clear();
}

// The read-only test has to stand here, before the shared indent code is asked to change the text.
void indent(Press& p, bool forward) {
    EditContext ctx = p.app.context();
    if (!ctx.read_only())
        standard::indent(ctx, forward);
}

void indent_left(Press& p) {
    indent(p, false);
}

void indent_right(Press& p) {
    indent(p, true);
}

// Serves "A" with end set and "I" without. As in insert(), the repeat comes last because it
// depends on the mode the call before it sets.
void insert_at_line_edge(Press& p, bool end) {
    EditContext ctx = p.app.context();
    const std::size_t count = take_count(ctx);
    enter_insert_at_line_edge(ctx, end);
    repeat_by_count(p, count, InsertRepeat::Opening::None);
}

void append_at_line_end(Press& p) {
    insert_at_line_edge(p, true);
}

void insert_at_line_start(Press& p) {
    insert_at_line_edge(p, false);
}

// The repeat is marked as Line, unlike the other inserts, to record that this one began by opening
// a line: the text of "2o" belongs on two lines of its own, not twice on one.
void open_line(Press& p, bool above) {
    EditContext ctx = p.app.context();
    const std::size_t count = take_count(ctx);
    open_line_as(ctx, above);
    repeat_by_count(p, count, InsertRepeat::Opening::Line);
}

void open_below(Press& p) {
    open_line(p, false);
}

void open_above(Press& p) {
    open_line(p, true);
}

// The count is taken even if nothing can be pasted, so it does not carry over to the next command.
// Read-only panes, an empty register and the upper limit of the count are handled in
// paste_register().
void paste(Press& p, bool before) {
    EditContext ctx = p.app.context();
    paste_register(ctx, before, take_count(ctx));
}

void paste_after(Press& p) {
    paste(p, false);
}

void paste_before(Press& p) {
    paste(p, true);
}

// Takes the same path as "yy", so "3Y" and "3yy" yank the same three lines. It needs no read-only
// test because a yank leaves the text alone.
void yank_lines(Press& p) {
    EditContext ctx = p.app.context();
    run_object_operator(ctx, text::Operator::Yank, true, take_count(ctx));
}

void undo(Press& p) {
    EditContext ctx = p.app.context();
    // Taken before the read-only test, so a refused undo still uses up its count.
    const std::size_t count = take_count(ctx);
    if (ctx.read_only())
        return;
    // Stops at the first undo that changes nothing: with two steps in the history, "5u" makes
    // three calls and the third ends the loop. restore_step() is told the result of that last call
    // too.
    for (std::size_t step = 0; step < count; ++step) {
        const bool changed = ctx.doc().undo();
        restore_step(ctx, changed);
        if (!changed)
            break;
    }
}

void visual(Press& p, VimMode mode) {
    EditContext ctx = p.app.context();
    // A count before "v" or "V" is discarded, not used as a size, and must not reach the first
    // command given in the selection.
    ctx.pane.vim_pending.count.reset();
    ctx.pane.vim_mode = mode;
    // Anchor and caret start at the same place, which already selects one character, since
    // visual_range() includes the one under the later end: both at 5 gives 5 up to but not
    // including 6.
    ctx.select(ctx.caret(), ctx.caret());
}

void visual_characters(Press& p) {
    visual(p, VimMode::Visual);
}

void visual_lines(Press& p) {
    visual(p, VimMode::VisualLine);
}

void delete_characters(Press& p) {
    EditContext ctx = p.app.context();
    delete_character(ctx, take_count(ctx));
}

void join(Press& p) {
    EditContext ctx = p.app.context();
    join_lines(ctx, take_count(ctx));
}

// After "g".
void next_tab(Press& p) {
    p.app.tabs.cycle_visible(1);
}

void previous_tab(Press& p) {
    p.app.tabs.cycle_visible(-1);
}

void display_row_down(Press& p) {
    EditContext ctx = p.app.context();
    display_row_move(ctx, 1);
}

void display_row_up(Press& p) {
    EditContext ctx = p.app.context();
    display_row_move(ctx, -1);
}

// Nothing moves here; the handler only leaves a request on the key press for its caller to carry
// out.
void definition(Press& p) {
    p.request = request::FindDefinition{};
}

// After "z": the folds. A caret left inside a closed fold moves to its header.
template <typename Act> void fold(Press& p, Act act) {
    EditContext ctx = p.app.context();
    Folds& folds = ctx.pane.fold_state;
    // The folds are brought in line with the current text first, because the actions below work by
    // line number and edits may have shifted the lines.
    folds.sync(ctx.buffer(), ctx.indent_width, true);
    act(ctx, folds, ctx.line_of(ctx.caret()));
    if (auto hidden = folds.hidden_at(ctx.line_of(ctx.caret())))
        ctx.set_caret(ctx.extent(hidden->first == 0 ? 0 : hidden->first - 1).start);
}

void toggle_fold(Press& p) {
    fold(p, [](EditContext& ctx, Folds& folds, std::size_t line) { folds.toggle_at(ctx.buffer(), line); });
}

// When the caret stood in the body that is now hidden, fold() puts it on the header afterwards.
void close_fold(Press& p) {
    fold(p, [](EditContext& ctx, Folds& folds, std::size_t line) { folds.collapse_at(ctx.buffer(), line); });
}

void open_fold(Press& p) {
    fold(p, [](EditContext&, Folds& folds, std::size_t line) { folds.open_at(line); });
}

// The caret's line plays no part in what is closed, but fold() still checks whether the caret
// ended up in hidden text.
void close_all_folds(Press& p) {
    fold(p, [](EditContext& ctx, Folds& folds, std::size_t) { folds.collapse_all(ctx.buffer()); });
}

void open_all_folds(Press& p) {
    fold(p, [](EditContext&, Folds& folds, std::size_t) { folds.open_all(); });
}

// With no header further on, the caret stays where it is.
void next_fold(Press& p) {
    fold(p, [](EditContext& ctx, Folds& folds, std::size_t line) {
        if (auto next = folds.next_header(line))
            ctx.set_caret(ctx.extent(*next).start);
    });
}

void previous_fold(Press& p) {
    fold(p, [](EditContext& ctx, Folds& folds, std::size_t line) {
        if (auto previous = folds.previous_header(line))
            ctx.set_caret(ctx.extent(*previous).start);
    });
}

// After "[" or "]".
void jump_to_change(Press& p) {
    // The side kept by start_bracket() gives the direction: true for "]", the next change, and
    // false for "[", the previous one. std::get throws if another prefix is held, so this handler
    // may only be bound in the bracket table.
    p.request = request::JumpToChange{std::get<pending::Bracket>(p.prefix).side == ']'};
}

// The shared control keys come first, followed by those that Normal mode adds.
constexpr std::array kNormalControls =
    joined(kSharedControls, std::array{
                                Binding{ctrl('r'), "redo", "redoes the last undone step", control::redo},
                                Binding{ctrl('v'), "visual block", "selects a block", control::block_visual},
                                Binding{ctrl(NamedKey::Enter), "open statement below",
                                        "opens a statement line below and inserts", control::open_statement_below},
                                Binding{ctrl(NamedKey::Enter, true), "open statement above",
                                        "opens a statement line above and inserts", control::open_statement_above},
                            });

// Built at compile time from three parts: shared motions, control keys and Normal mode's own keys.
// Enter, Backspace and Delete can share one handler because it passes on the key that was pressed.
// A handler listed here runs with no operator waiting; keys after "d", "c" or "y" have their own
// table.
constexpr std::array kNormal = joined(
    joined(kSharedMotions, kNormalControls),
    std::array{
        Binding{named(NamedKey::End), "line end", "to the line's end", motion::line_end},
        Binding{named(NamedKey::Enter), "insert newline", "starts an insert with a line break per count", editing_key},
        Binding{named(NamedKey::Backspace), "insert backspace", "starts an insert, deleting back per count",
                editing_key},
        Binding{named(NamedKey::Delete), "insert delete", "starts an insert, deleting forward per count", editing_key},
        Binding{named(NamedKey::Escape), "escape", "drops what is pending, else hides the search highlight", escape},
        Binding{ch('$'), "line end", "to the line's end, count-1 lines down", motion::line_end},
        Binding{ch('0'), "line start", "to the line's start, or a digit of the count", zero},
        Binding{ch('r'), "replace", "waits for the replacing character", start_replace},
        Binding{ch('i'), "insert", "inserts before the caret, count times at Escape", insert},
        Binding{ch('a'), "append", "inserts after the caret, count times at Escape", append},
        Binding{ch('d'), "delete", "deletes over the next motion", start_delete},
        Binding{ch('c'), "change", "changes over the next motion", start_change},
        Binding{ch('y'), "yank", "yanks over the next motion", start_yank},
        Binding{ch('['), "bracket prefix", "waits for the key after [", start_bracket},
        Binding{ch(']'), "bracket prefix", "waits for the key after ]", start_bracket},
        Binding{ch('z'), "z prefix", "waits for the fold key", start_z},
        Binding{ch('/'), "search", "opens the search line", search_line},
        Binding{ch(':'), "command line", "opens the command line", command_line},
        Binding{ch('<'), "indent left", "takes one indent off the line", indent_left},
        Binding{ch('>'), "indent right", "indents the line once more", indent_right},
        Binding{ch('A'), "append at line end", "inserts at the line's end", append_at_line_end},
        Binding{ch('I'), "insert at line start", "inserts before the line's first non-blank", insert_at_line_start},
        Binding{ch('o'), "open below", "opens a line below and inserts, count times at Escape", open_below},
        Binding{ch('O'), "open above", "opens a line above and inserts, count times at Escape", open_above},
        Binding{ch('p'), "paste after", "pastes the register after the caret, per count", paste_after},
        Binding{ch('P'), "paste before", "pastes the register before the caret, per count", paste_before},
        Binding{ch('Y'), "yank lines", "yanks whole lines, per count", yank_lines},
        Binding{ch('u'), "undo", "undoes the last step, per count", undo},
        Binding{ch('v'), "visual", "selects characters", visual_characters},
        Binding{ch('V'), "visual lines", "selects whole lines", visual_lines},
        Binding{ch('x'), "delete character", "deletes characters under the caret, per count", delete_characters},
        Binding{ch('J'), "join lines", "joins the next line onto the caret's line, count lines in all", join},
    });

constexpr std::array kAfterG{
    Binding{ch('g'), "first line", "to the first line, or to the line of the count", motion::first_line},
    Binding{ch('t'), "next tab", "shows the next tab", next_tab},
    Binding{ch('T'), "previous tab", "shows the previous tab", previous_tab},
    Binding{ch('j'), "display row down", "one display row down under soft wrap", display_row_down},
    Binding{ch('k'), "display row up", "one display row up under soft wrap", display_row_up},
    Binding{ch('d'), "definition", "goes to the definition of the word at the caret", definition},
};

// Letters mean something else here than in Normal mode: "c" closes a fold and "o" opens one, which
// is why the prefix needs its own table.
constexpr std::array kAfterZ{
    Binding{ch('a'), "toggle fold", "opens or closes the fold at the caret", toggle_fold},
    Binding{ch('c'), "close fold", "closes the fold at the caret", close_fold},
    Binding{ch('o'), "open fold", "opens the fold at the caret", open_fold},
    Binding{ch('M'), "close all folds", "closes every fold", close_all_folds},
    Binding{ch('R'), "open all folds", "opens every fold", open_all_folds},
    Binding{ch('j'), "next fold", "to the next fold's header", next_fold},
    Binding{ch('k'), "previous fold", "to the previous fold's header", previous_fold},
};

// One entry serves "[c" and "]c", since the handler finds the side in the prefix.
constexpr std::array kAfterBracket{
    Binding{ch('c'), "change", "to the comparison's next (]) or previous ([) change", jump_to_change},
};

} // namespace normal_keys

// The span points into a constant array that lives as long as the program, so callers may keep it
// and own nothing. The three functions below work the same way.
std::span<const Binding> normal_bindings() {
    return normal_keys::kNormal;
}

std::span<const Binding> after_g_bindings() {
    return normal_keys::kAfterG;
}

std::span<const Binding> after_z_bindings() {
    return normal_keys::kAfterZ;
}

std::span<const Binding> after_bracket_bindings() {
    return normal_keys::kAfterBracket;
}

} // namespace editor::modes::vim
