// The standard key map: typing, navigation, block typing and the Backspace / Delete family.

#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace editor::modes::standard {

namespace {

using gui::NamedKey;

// Tells typing a capital from extending a selection: Shift counts just with the arrows, Home and
// End. handle_key stores the answer in ctx.extend before navigate moves the caret.
bool extends(const ui::keys::KeyPress& key) {
    return key.mods.shift &&
           (key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowRight) ||
            key.is(NamedKey::ArrowUp) || key.is(NamedKey::End) || key.is(NamedKey::Home));
}

// Inserts at the block's right edge, the larger of the two corner columns, then rebuilds the block
// from lines and columns noted before the edits, since their offsets no longer hold. With corners
// at columns 2 and 5, "x" goes in at column 5 and the corners become 3 and 6, so the next
// character lands after it.
void type_into_block(EditContext& ctx, const std::string& text) {
    auto anchor_line = ctx.line_of(ctx.anchor()), caret_line = ctx.line_of(ctx.caret());
    auto anchor_column = ctx.column_of(ctx.anchor()), caret_column = ctx.column_of(ctx.caret());
    std::size_t column = std::max(anchor_column, caret_column);
    std::size_t first = std::min(anchor_line, caret_line), last = std::max(anchor_line, caret_line);
    // Bottom to top, so an edit leaves the offsets of the lines still to visit alone. The test
    // runs before the decrement, which ends the loop without wrapping when `first` is 0.
    for (std::size_t line = last + 1; line-- > first;) {
        // A line shorter than the column is skipped, not padded; one of exactly that length gets
        // the text at its end.
        text::LineExtent extent = ctx.extent(line);
        if (extent.end - extent.start >= column)
            ctx.edit(extent.start + column, extent.start + column, text);
    }
    // Columns count characters, not bytes: "é" is two bytes but moves the corners by one.
    std::size_t added = core::utf8::char_count(text);
    ctx.select(ctx.at_column(anchor_line, anchor_column + added), ctx.at_column(caret_line, caret_column + added));
}

// Named keys that move the caret; false when the key is not one.
bool navigate(EditContext& ctx, const ui::keys::KeyPress& key) {
    text::CharOffset caret = ctx.caret();
    if (key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowUp)) {
        vim::display_row_move(ctx, key.is(NamedKey::ArrowDown) ? 1 : -1);
    } else if (key.is(NamedKey::ArrowLeft)) {
        if (key.mods.alt)
            vim::move_cursor(ctx, text::Motion::WordBackward, 1);
        else if (caret.value > 0)
            ctx.set_caret(caret - 1);
    } else if (key.is(NamedKey::ArrowRight)) {
        if (key.mods.alt)
            vim::move_cursor(ctx, text::Motion::WordForward, 1);
        else if (caret.value < ctx.length())
            ctx.set_caret(caret + 1);
    } else if (key.is(NamedKey::End)) {
        ctx.set_caret(line_content_end(ctx));
    } else if (key.is(NamedKey::Home)) {
        ctx.set_caret(line_start(ctx));
    } else if (key.is(NamedKey::Escape)) {
        ctx.collapse();
    } else {
        return false;
    }
    // Left at offset 0 or Right at the end moves nothing but still counts as handled.
    return true;
}

// The fallback when auto_pair_backspace finds no pair. The caret moves only if the edit was made.
void backspace_one(EditContext& ctx) {
    text::CharOffset caret = ctx.caret();
    if (caret.value == 0)
        return;
    if (ctx.edit(caret - 1, caret, ""))
        ctx.set_caret(caret - 1);
}

} // namespace

// Prefers the key's own text and falls back to its shifted form, but not for named keys. Text
// holding a control character is refused, so a line break or tab can't come in as typing.
std::optional<std::string> typed(const ui::keys::KeyPress& key) {
    std::string text = key.text;
    if (text.empty() && !key.named())
        text = key.shifted;
    if (text.empty() || ui::keys::has_control_character(text))
        return std::nullopt;
    return text;
}

text::CharOffset line_start(const EditContext& ctx) {
    return ctx.extent(ctx.line_of(ctx.caret())).start;
}
text::CharOffset line_content_end(const EditContext& ctx) {
    return ctx.extent(ctx.line_of(ctx.caret())).end;
}

// Leaves a selection in place, so callers run delete_selection first. The caret advances by
// characters, while `text` is measured in bytes.
void insert(EditContext& ctx, std::string_view text) {
    text::CharOffset caret = ctx.caret();
    if (ctx.edit(caret, caret, text))
        ctx.set_caret(caret + core::utf8::char_count(text));
}

// Turns "\r\n" and a lone "\r" into one "\n" each: "a\r\nb\rc" becomes "a\nb\nc". The result is
// never longer than the input, so the reserved space is enough.
std::string normalize_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void paste(EditContext& ctx, std::string_view text) {
    if (ctx.read_only())
        return;
    std::string clean = normalize_line_breaks(core::utf8::to_lossy(text));
    // The selection goes first, so the insertion happens at the collapsed caret.
    delete_selection(ctx);
    insert(ctx, clean);
}

void delete_selection(EditContext& ctx) {
    text::CharOffset start = std::min(ctx.anchor(), ctx.caret()), end = std::max(ctx.anchor(), ctx.caret());
    if (start == end)
        return;
    if (ctx.edit(start, end, "")) {
        ctx.select(start, start);
    }
}

void delete_forward(EditContext& ctx) {
    text::CharOffset caret = ctx.caret();
    if (ctx.read_only() || caret.value >= ctx.length())
        return;
    ctx.edit(caret, caret + 1, "");
    ctx.set_caret(caret);
}

// The order of the stages matters: block mode, then navigation, then the read-only test, then
// edits. False is returned only for a key that yields no text.
bool handle_key(EditContext& ctx, const ui::keys::KeyPress& key) {
    text::TextDocument& doc = ctx.doc();
    ctx.extend = extends(key);
    // A named key ends the run of typing, so what is typed after it becomes a separate undo step.
    if (key.named())
        doc.end_undo_group();
    if (key.mods.shift && key.mods.alt && (key.is(NamedKey::ArrowUp) || key.is(NamedKey::ArrowDown))) {
        if (ctx.pane.vim_mode != app::VimMode::VisualBlock) {
            ctx.pane.vim_mode = app::VimMode::VisualBlock;
        }
        ctx.pane.block_to_line_end = false;
        vim::vertical_move(ctx, key.is(NamedKey::ArrowDown) ? 1 : -1);
        return true;
    }
    if (ctx.pane.vim_mode == app::VimMode::VisualBlock) {
        if (ctx.read_only()) {
            ctx.pane.vim_mode = app::VimMode::Normal;
            return true;
        }
        if (key.is(NamedKey::Backspace) || key.is(NamedKey::Delete)) {
            vim::run_visual_block_delete(ctx);
            ctx.pane.vim_mode = app::VimMode::Normal;
            return true;
        }
        if (auto text = typed(key)) {
            type_into_block(ctx, *text);
            return true;
        }
        // Other keys leave block mode and then go through the ordinary handling below.
        ctx.pane.vim_mode = app::VimMode::Normal;
    }
    if (navigate(ctx, key))
        return true;
    // Tested after navigate so that the caret can still move in a read-only document; the
    // remaining keys are swallowed.
    if (ctx.read_only())
        return true;
    if (key.is(NamedKey::Tab)) {
        indent(ctx, !key.mods.shift);
        return true;
    }
    bool empty = ctx.anchor() == ctx.caret();
    bool enter = key.is(NamedKey::Enter), back = key.is(NamedKey::Backspace), del = key.is(NamedKey::Delete);
    if (empty) {
        if (enter) {
            insert_newline(ctx);
            return true;
        }
        if (back) {
            if (key.mods.alt)
                vim::operator_key(ctx, text::Operator::Delete, 1, "b");
            else if (!auto_pair_backspace(ctx))
                backspace_one(ctx);
            return true;
        }
        if (del) {
            if (key.mods.alt)
                vim::operator_key(ctx, text::Operator::Delete, 1, "w");
            else
                delete_forward(ctx);
            return true;
        }
    } else {
        if (enter || back || del) {
            delete_selection(ctx);
            if (enter)
                insert_newline(ctx);
            return true;
        }
        // Replacement text goes straight to insert, so a bracket typed over a selection is not
        // paired.
        if (!key.named()) {
            delete_selection(ctx);
            if (auto text = typed(key))
                insert(ctx, *text);
            return true;
        }
    }
    auto text = typed(key);
    if (!text)
        return false;
    // The group stays open between characters, so a run of typing is undone together.
    if (!doc.undo_group_open())
        doc.begin_undo_group();
    if (!auto_pair(ctx, *text))
        insert(ctx, *text);
    return true;
}

} // namespace editor::modes::standard
