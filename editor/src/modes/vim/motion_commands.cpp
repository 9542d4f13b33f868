// The caret moves that normal and the visual modes bind alike, and the prefixes that lead to them.

#include "tables.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/vim.hpp>

#include <cctype>

namespace editor::modes::vim::motion {

namespace {

// A block selection that reached the line ends by "$" keeps them until a move across columns.
void clear_block_end(EditContext& ctx) {
    if (ctx.pane.vim_mode == app::VimMode::VisualBlock)
        ctx.pane.block_to_line_end = false;
}

void reach_block_end(EditContext& ctx) {
    if (ctx.pane.vim_mode == app::VimMode::VisualBlock)
        ctx.pane.block_to_line_end = true;
}

void step(Press& p, text::Motion kind, bool counted) {
    EditContext ctx = p.app.context();
    clear_block_end(ctx);
    move_cursor(ctx, kind, counted ? take_count(ctx) : 1);
}

std::optional<std::size_t> line_count_given(EditContext& ctx) {
    if (!ctx.pane.vim_pending.count)
        return std::nullopt;
    return take_count(ctx);
}

} // namespace

// A count moves that many characters; the move stops at the line's first and last character, as vim's does
// ("5hx" deletes one character, and "h" on a line's first character stays there).
void left(Press& p) {
    EditContext ctx = p.app.context();
    clear_block_end(ctx);
    const std::size_t count = take_count(ctx);
    const text::CharOffset start = ctx.extent(ctx.line_of(ctx.caret())).start;
    const std::size_t room = ctx.caret().value - start.value;
    ctx.set_caret(text::CharOffset(ctx.caret().value - std::min(count, room)));
}

void right(Press& p) {
    EditContext ctx = p.app.context();
    clear_block_end(ctx);
    const std::size_t count = take_count(ctx);
    const text::LineExtent line = ctx.extent(ctx.line_of(ctx.caret()));
    const std::size_t last = line.end.value > line.start.value ? line.end.value - 1 : line.start.value;
    const std::size_t room = last > ctx.caret().value ? last - ctx.caret().value : 0;
    ctx.set_caret(text::CharOffset(ctx.caret().value + std::min(count, room)));
}

// A count moves that many lines; left in place it would reach the next command instead ("4jx").
void down(Press& p) {
    EditContext ctx = p.app.context();
    vertical_move(ctx, static_cast<long>(take_count(ctx)));
}

void up(Press& p) {
    EditContext ctx = p.app.context();
    vertical_move(ctx, -static_cast<long>(take_count(ctx)));
}

void line_start(Press& p) {
    step(p, text::Motion::LineStart, false);
}

// A count goes to the end of the line count-1 below, or of the last line ("2$x" takes the next line's last
// character, as vim's does).
void line_end(Press& p) {
    EditContext ctx = p.app.context();
    const std::size_t count = take_count(ctx);
    if (count > 1)
        vertical_move(ctx, static_cast<long>(count - 1));
    move_cursor(ctx, text::Motion::LineEnd, 1);
    reach_block_end(ctx);
}

void word_forward(Press& p) {
    step(p, text::Motion::WordForward, true);
}

void word_backward(Press& p) {
    step(p, text::Motion::WordBackward, true);
}

void word_end(Press& p) {
    step(p, text::Motion::WordEnd, true);
}

void last_line(Press& p) {
    EditContext ctx = p.app.context();
    goto_line(ctx, line_count_given(ctx), false);
}

void first_line(Press& p) {
    EditContext ctx = p.app.context();
    goto_line(ctx, line_count_given(ctx), true);
}

// A count goes to the count-th match on.
void match_by_count(Press& p, bool forward) {
    EditContext ctx = p.app.context();
    const std::size_t count = take_count(ctx);
    for (std::size_t step = 0; step < count; ++step)
        find_match(ctx, forward);
}

void next_match(Press& p) {
    match_by_count(p, true);
}

void previous_match(Press& p) {
    match_by_count(p, false);
}

void start_g(Press& p) {
    p.app.active_pane_mut().vim_pending.prefix = pending::G{};
}

void start_set_mark(Press& p) {
    p.app.active_pane_mut().vim_pending.prefix = pending::Mark{MarkAction::Set};
}

void start_jump_to_mark(Press& p) {
    p.app.active_pane_mut().vim_pending.prefix = pending::Mark{MarkAction::JumpExact};
}

void start_jump_to_mark_line(Press& p) {
    p.app.active_pane_mut().vim_pending.prefix = pending::Mark{MarkAction::JumpLineStart};
}

void count_digit(Press& p) {
    EditContext ctx = p.app.context();
    push_count_digit(ctx, static_cast<unsigned>(p.text[0] - '0'));
}

bool mark_letter(Press& p) {
    if (p.text.size() != 1)
        return false;
    auto c = static_cast<unsigned char>(p.text[0]);
    if (c >= 0x80 || std::isalpha(c) == 0)
        return false;
    const auto& mark = std::get<pending::Mark>(p.prefix);
    EditContext ctx = p.app.context();
    clear_block_end(ctx);
    if (mark.action == MarkAction::Set)
        ctx.document.marks[static_cast<char>(c)] = ctx.caret().value;
    else
        jump_to_mark(ctx, static_cast<char>(c), mark.action == MarkAction::JumpLineStart);
    return true;
}

} // namespace editor::modes::vim::motion
