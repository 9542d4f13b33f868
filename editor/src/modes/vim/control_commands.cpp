// Vim's Control chords: paging, redo, the block selection, the next pane and a new statement line.

#include "tables.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/vim.hpp>

#include <algorithm>

namespace editor::modes::vim::control {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace control_keys {

// A byte view has no text for these chords to act on; only the next pane works there.
bool on_text(const Press& p) {
    return p.app.active_document().text() != nullptr;
}

long visible_lines(const Press& p) {
    return static_cast<long>(std::max<std::size_t>(p.app.active_pane().visible_lines, 1));
}

// One page, or half of one; a count typed before the chord is not the chord's and waits for the next command.
void scroll(Press& p, long lines) {
    if (!on_text(p))
        return;
    EditContext ctx = p.app.context();
    page_scroll(ctx, lines);
}

void open_statement(Press& p, bool above) {
    if (!on_text(p))
        return;
    EditContext ctx = p.app.context();
    open_line_as(ctx, above, true);
}

} // namespace control_keys

void page_down(Press& p) {
    control_keys::scroll(p, control_keys::visible_lines(p));
}

void page_up(Press& p) {
    control_keys::scroll(p, -control_keys::visible_lines(p));
}

void half_page_down(Press& p) {
    control_keys::scroll(p, std::max(control_keys::visible_lines(p) / 2, 1L));
}

void half_page_up(Press& p) {
    control_keys::scroll(p, -std::max(control_keys::visible_lines(p) / 2, 1L));
}

void redo(Press& p) {
    if (!control_keys::on_text(p))
        return;
    EditContext ctx = p.app.context();
    if (!ctx.read_only())
        restore_step(ctx, ctx.doc().redo());
}

// From normal mode: a block selection starts at the caret.
void block_visual(Press& p) {
    if (!control_keys::on_text(p))
        return;
    EditContext ctx = p.app.context();
    ctx.pane.vim_pending.count.reset();
    ctx.pane.vim_mode = app::VimMode::VisualBlock;
    ctx.pane.block_to_line_end = false;
    ctx.select(ctx.caret(), ctx.caret());
}

// From a visual mode: characters or lines become a block, and a block goes back to normal mode.
void block_visual_toggle(Press& p) {
    if (!control_keys::on_text(p))
        return;
    EditContext ctx = p.app.context();
    if (ctx.pane.vim_mode == app::VimMode::VisualBlock) {
        ctx.pane.vim_mode = app::VimMode::Normal;
        ctx.set_caret(ctx.caret());
        return;
    }
    ctx.pane.vim_mode = app::VimMode::VisualBlock;
    ctx.pane.block_to_line_end = false;
}

void next_pane(Press& p) {
    p.request = request::FocusNextPane{};
}

void open_statement_below(Press& p) {
    control_keys::open_statement(p, false);
}

void open_statement_above(Press& p) {
    control_keys::open_statement(p, true);
}

} // namespace editor::modes::vim::control
