// The visual modes' table (characters, lines and the block) and the keys after "g" there.

#include "tables.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <array>

namespace editor::modes::vim {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace visual_keys {

using app::VimMode;
using gui::NamedKey;

bool in_block(Press& p) {
    return p.app.active_pane().vim_mode == VimMode::VisualBlock;
}

// The mode is set before the caret is put back at its own place, so set_caret already runs with
// the pane in normal mode.
void leave(EditContext& ctx) {
    ctx.pane.vim_mode = VimMode::Normal;
    ctx.set_caret(ctx.caret());
}

// Escape ends the selection; a count typed in it stays for the next command.
void escape(Press& p) {
    EditContext ctx = p.app.context();
    leave(ctx);
}

// Characters and lines go through the operator that change and yank also use; a block has a delete
// of its own, so the mode is asked first.
void delete_selection(Press& p) {
    EditContext ctx = p.app.context();
    if (in_block(p))
        run_visual_block_delete(ctx);
    else
        run_visual_operator(ctx, text::Operator::Delete);
}

// In a block this returns before any operator runs, so neither the text nor the mode changes, as
// the table's row tells the user.
void change_selection(Press& p) {
    if (in_block(p))
        return;
    EditContext ctx = p.app.context();
    run_visual_operator(ctx, text::Operator::Change);
}

void yank_selection(Press& p) {
    if (in_block(p))
        return;
    EditContext ctx = p.app.context();
    run_visual_operator(ctx, text::Operator::Yank);
}

// "0" ends a block's hold on the line ends even as a digit of the count.
void zero(Press& p) {
    EditContext ctx = p.app.context();
    if (in_block(p))
        ctx.pane.block_to_line_end = false;
    // A zero can only continue a count, never begin one: after "1" it makes 10, and with no count
    // pending it is the motion. That is why kSharedMotions binds the digits 1 to 9 and leaves "0"
    // to each mode's table.
    if (ctx.pane.vim_pending.count)
        push_count_digit(ctx, 0);
    else
        move_cursor(ctx, text::Motion::LineStart, 1);
}

// The prompt line is replaced, not added to: it starts as vim's range from the selection's first
// line to its last, and what is typed next follows that range.
void command_line(Press& p) {
    p.app.active_pane_mut().vim_mode = VimMode::Command;
    p.app.prompt_line = "'<,'>";
}

// The mode is neither read nor written here, so characters, lines and a block all take the same
// path.
void indent(Press& p, bool forward) {
    EditContext ctx = p.app.context();
    standard::indent(ctx, forward);
}

void indent_left(Press& p) {
    indent(p, false);
}

void indent_right(Press& p) {
    indent(p, true);
}

// Outside a block "I" and "A" do nothing; within one, append chooses the side of the block where
// typing begins.
void block_insert(Press& p, bool append) {
    if (!in_block(p))
        return;
    EditContext ctx = p.app.context();
    enter_block_insert(ctx, append);
}

void block_append(Press& p) {
    block_insert(p, true);
}

void block_insert_before(Press& p) {
    block_insert(p, false);
}

// "v" in character mode and "V" in line mode leave; in another visual mode they switch to theirs.
void switch_to(Press& p, VimMode mode) {
    EditContext ctx = p.app.context();
    // From line mode "v" finds another mode and only rewrites vim_mode, leaving the caret alone; a
    // second "v" finds its own mode and goes through leave().
    if (ctx.pane.vim_mode == mode)
        leave(ctx);
    else
        ctx.pane.vim_mode = mode;
}

void characters(Press& p) {
    switch_to(p, VimMode::Visual);
}

void lines(Press& p) {
    switch_to(p, VimMode::VisualLine);
}

// joined() takes two arrays, so three lists need it twice; the total size is worked out at compile
// time. A row added to a shared list reaches normal mode too, so keys that act differently on a
// selection belong in the last list. Delete, "d" and "x" run one command.
constexpr std::array kVisual = joined(
    joined(kSharedMotions, kSharedControls),
    std::array{
        Binding{ctrl('v'), "visual block", "makes the selection a block, or leaves block mode",
                control::block_visual_toggle},
        Binding{named(NamedKey::End), "line end", "to the line's end; a block then reaches every line's end",
                motion::line_end},
        Binding{named(NamedKey::Delete), "delete", "deletes the selection", delete_selection},
        Binding{named(NamedKey::Escape), "leave", "back to normal mode", escape},
        Binding{ch('$'), "line end", "to the line's end; a block then reaches every line's end", motion::line_end},
        Binding{ch('0'), "line start", "to the line's start, or a digit of the count", zero},
        Binding{ch(':'), "command line", "opens the command line over the selected lines", command_line},
        Binding{ch('<'), "indent left", "takes one indent off the selected lines", indent_left},
        Binding{ch('>'), "indent right", "indents the selected lines once more", indent_right},
        Binding{ch('A'), "block append", "in a block: inserts after it on every line", block_append},
        Binding{ch('I'), "block insert", "in a block: inserts before it on every line", block_insert_before},
        Binding{ch('c'), "change", "changes the selection (not a block)", change_selection},
        Binding{ch('d'), "delete", "deletes the selection", delete_selection},
        Binding{ch('x'), "delete", "deletes the selection", delete_selection},
        Binding{ch('y'), "yank", "yanks the selection (not a block)", yank_selection},
        Binding{ch('v'), "characters", "selects characters, or leaves character mode", characters},
        Binding{ch('V'), "lines", "selects lines, or leaves line mode", lines},
    });

constexpr std::array kVisualAfterG{
    Binding{ch('g'), "first line", "to the first line, or to the line of the count", motion::first_line},
};

} // namespace visual_keys

// The span points into a constexpr array at namespace scope, so it stays valid for the whole run
// and callers need not copy the rows.
std::span<const Binding> visual_bindings() {
    return visual_keys::kVisual;
}

std::span<const Binding> visual_after_g_bindings() {
    return visual_keys::kVisualAfterG;
}

} // namespace editor::modes::vim
