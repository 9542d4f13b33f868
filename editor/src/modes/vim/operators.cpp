// Vim operators with their motions and objects, visual ranges, block edits, pastes and character edits.

#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace editor::modes::vim {

namespace {

// Gives the characters between the caret and the motion's target, or nothing if the motion has no
// target. A backward motion ignores the inclusive flag and leaves out the character under the
// caret.
std::optional<text::CharRange> motion_range(EditContext& ctx, text::Motion kind, std::size_t n, bool inclusive) {
    auto target = ctx.buffer().motion(ctx.caret(), kind, n);
    if (!target)
        return std::nullopt;
    text::CharOffset caret = ctx.caret();
    text::CharOffset to = target->offset;
    if (to < caret)
        return text::CharRange::ordered(to, caret);
    // An inclusive motion also covers the character it lands on: from 4 to a word end at 8 the
    // range runs from 4 up to but not including 9. The clamp holds that extra step inside the
    // buffer.
    text::CharOffset end = clamp_to(ctx.buffer(), inclusive ? to + 1 : to);
    if (end < caret)
        return std::nullopt;
    return text::CharRange::ordered(caret, end);
}

// An empty range stops here, before run_operator(). Otherwise a motion that goes nowhere, such as
// "d0" at the line's start, would still reach the register, and "c" would enter Insert mode over
// nothing.
void operate_on(EditContext& ctx, std::optional<text::CharRange> range, text::Operator op) {
    if (!range || range->empty())
        return;
    run_operator(ctx, text::ObjectRange{*range, false}, op);
}

// Multiplies without overflowing, stopping at kMaxCount. Dividing the limit replaces the risky
// product: if the limit were 1000 and b were 3, an a of 333 would pass as 999 while 334 would be
// capped. Zero is tested first because b is the divisor; callers treat a result of 0 as nothing to
// do.
std::size_t multiply_counts(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0)
        return 0;
    if (a > text::kMaxCount / b)
        return text::kMaxCount;
    return a * b;
}

} // namespace

// Motions, objects, "x" and the characterwise and linewise visual operators all end here. Only a
// yank gets past a read-only pane.
void run_operator(EditContext& ctx, text::ObjectRange range, text::Operator op) {
    if (op != text::Operator::Yank && ctx.read_only())
        return;
    text::TextDocument& doc = ctx.doc();
    // Opened before the text is removed, so that the removal and the typing that follows can be
    // undone as one step. For that reason the group is not closed in this function.
    if (op == text::Operator::Change)
        doc.begin_undo_group();
    auto outcome = doc.apply_operator(range, op);
    if (!outcome)
        return;
    // Recorded only once the operator has succeeded, so a failed one leaves the registers as they
    // were. Whether the text counts as whole lines comes from the outcome, and a later paste
    // depends on it.
    ctx.registers.record(std::nullopt, text::Append::No, outcome->text, outcome->linewise);
    // A yank leaves the caret alone. After a removal the buffer may be shorter than the offset
    // reported, hence the clamp.
    if (op != text::Operator::Yank)
        ctx.set_caret(clamp_to(ctx.buffer(), outcome->caret));
    if (op == text::Operator::Change)
        ctx.pane.vim_mode = app::VimMode::Insert;
}

void run_object_operator(EditContext& ctx, text::Operator op, bool whole_lines, std::size_t count) {
    auto object =
        ctx.buffer().text_object(ctx.caret(), whole_lines ? text::TextObject::Lines : text::TextObject::LineText,
                                 std::min(count, text::kMaxCount));
    if (!object)
        return;
    run_operator(ctx, *object, op);
}

// Returns whether the key completed a command. The count is taken before the key is looked at, so
// an unknown key uses it up as well.
bool operator_key(EditContext& ctx, text::Operator op, std::size_t operator_count, std::string_view key) {
    // An operator count of 0 is raised to 1, so that it cannot cancel the count typed after the
    // operator.
    std::size_t n = multiply_counts(std::max<std::size_t>(operator_count, 1), take_count(ctx));
    if (key.size() != 1 || n == 0)
        return false;
    switch (key[0]) {
    case '$': {
        // The target already lies after the line's last character, so nothing is added to it:
        // caret 4 and line end 10 give 4 up to 10, and the line break stays. With the caret at the
        // end there is nothing to act on.
        auto target = ctx.buffer().motion(ctx.caret(), text::Motion::LineEnd, n);
        if (target && target->offset > ctx.caret())
            operate_on(ctx, text::CharRange::ordered(ctx.caret(), target->offset), op);
        return true;
    }
    case '0':
        operate_on(ctx, text::CharRange::ordered(ctx.extent(ctx.line_of(ctx.caret())).start, ctx.caret()), op);
        return true;
    case 'b':
        operate_on(ctx, motion_range(ctx, text::Motion::WordBackward, n, false), op);
        return true;
    case 'e':
        operate_on(ctx, motion_range(ctx, text::Motion::WordEnd, n, true), op);
        return true;
    case 'w':
        // "cw" stops at the word's end to keep the blank behind it. On "foo bar" from the first
        // letter, "dw" takes "foo " with its space and "cw" takes just "foo".
        if (op == text::Operator::Change)
            operate_on(ctx, motion_range(ctx, text::Motion::WordEnd, n, true), op);
        else
            operate_on(ctx, motion_range(ctx, text::Motion::WordForward, n, false), op);
        return true;
    case 'd':
    case 'c':
    case 'y': {
        text::Operator doubled = key[0] == 'd'   ? text::Operator::Delete
                                 : key[0] == 'c' ? text::Operator::Change
                                                 : text::Operator::Yank;
        // Only the operator's own letter doubles it, so "dy" does nothing. "dc" also ends here
        // when the pane has no comparison partner, because doubled() then passes it on.
        if (doubled != op)
            return false;
        run_object_operator(ctx, op, true, n);
        return true;
    }
    default:
        return false;
    }
}

// Handles "iw" and "aw" after an operator. Counts multiply as in operator_key(), and the pending
// count is spent even if the letter or key is not accepted.
void object_key(EditContext& ctx, text::Operator op, std::size_t operator_count, char letter, std::string_view key) {
    std::size_t n = multiply_counts(std::max<std::size_t>(operator_count, 1), take_count(ctx));
    if ((letter != 'i' && letter != 'a') || key != "w" || n == 0)
        return;
    auto object = ctx.buffer().text_object(
        ctx.caret(), letter == 'i' ? text::TextObject::InnerWord : text::TextObject::AroundWord, n);
    if (object)
        run_operator(ctx, *object, op);
}

std::optional<text::ObjectRange> visual_range(const EditContext& ctx) {
    // The anchor may lie on either side of the caret, so the two ends are put in order first.
    text::CharOffset lo = std::min(ctx.anchor(), ctx.caret()), hi = std::max(ctx.anchor(), ctx.caret());
    if (ctx.pane.vim_mode == app::VimMode::VisualLine) {
        std::size_t first = ctx.line_of(lo), last = ctx.line_of(hi);
        auto object = ctx.buffer().text_object(ctx.extent(first).start, text::TextObject::Lines, last - first + 1);
        if (!object)
            return std::nullopt;
        return *object;
    }
    // The character under the later end belongs to the selection: ends at 3 and 6 give 3 up to but
    // not including 7, cut off at the buffer's end.
    text::CharOffset end = clamp_to(ctx.buffer(), hi + 1);
    if (end < lo)
        return std::nullopt;
    return text::ObjectRange{text::CharRange::ordered(lo, end), false};
}

void run_visual_operator(EditContext& ctx, text::Operator op) {
    // Must be read before the mode changes, because visual_range() looks at the mode to tell whole
    // lines from characters.
    auto range = visual_range(ctx);
    // Set before the operator runs, since a change switches to Insert mode and a later assignment
    // would undo that.
    ctx.pane.vim_mode = app::VimMode::Normal;
    if (range)
        run_operator(ctx, *range, op);
    else
        ctx.collapse();
    // run_operator() does not move the caret for a yank, so the selection has to be dropped here.
    if (op == text::Operator::Yank)
        ctx.collapse();
}

void enter_block_insert(EditContext& ctx, bool append) {
    if (ctx.read_only())
        return;
    bool to_end = append && ctx.pane.block_to_line_end;
    std::size_t anchor_line = ctx.line_of(ctx.anchor()), caret_line = ctx.line_of(ctx.caret());
    std::size_t anchor_column = ctx.column_of(ctx.anchor()), caret_column = ctx.column_of(ctx.caret());
    std::size_t top = std::min(anchor_line, caret_line), bottom = std::max(anchor_line, caret_line);
    // Appending goes to the right of the block and inserting to its left edge: with corners in
    // columns 2 and 5 that is column 6 or column 2.
    std::size_t column = append ? std::max(anchor_column, caret_column) + 1 : std::min(anchor_column, caret_column);
    text::CharOffset caret = to_end ? ctx.extent(top).end : ctx.at_column(top, column);
    // Typing goes into the top line only; this record tells replicate_block_insert() where the
    // copies belong on the lines below.
    ctx.pane.block_insert = BlockInsert{top, bottom, column, append, to_end, {}};
    ctx.pane.vim_mode = app::VimMode::Insert;
    ctx.doc().begin_undo_group();
    ctx.select(caret, caret);
}

void replicate_block_insert(EditContext& ctx, const BlockInsert& insert) {
    if (ctx.read_only() || insert.text.empty() || insert.last_line < insert.first_line + 1)
        return;
    // Works from the bottom up so that an insertion never shifts the lines still to be done. The
    // first line is left out because it already holds the typed text.
    for (std::size_t line = insert.last_line; line > insert.first_line; --line) {
        if (line >= ctx.line_count())
            continue;
        text::LineExtent e = ctx.extent(line);
        if (insert.to_line_end) {
            ctx.edit(e.end, e.end, insert.text);
        } else if (e.end - e.start >= insert.column) {
            // A line too short to reach the column is skipped, not padded: for column 6, a line of
            // 6 characters gets the text at its end and one of 4 gets none.
            ctx.edit(e.start + insert.column, e.start + insert.column, insert.text);
        }
    }
}

void run_visual_block_delete(EditContext& ctx) {
    if (ctx.read_only())
        return;
    std::size_t anchor_line = ctx.line_of(ctx.anchor()), caret_line = ctx.line_of(ctx.caret());
    std::size_t left = std::min(ctx.column_of(ctx.anchor()), ctx.column_of(ctx.caret()));
    std::size_t right = std::max(ctx.column_of(ctx.anchor()), ctx.column_of(ctx.caret()));
    std::size_t first = std::min(anchor_line, caret_line), last = std::max(anchor_line, caret_line);
    ctx.pane.vim_mode = app::VimMode::Normal;
    text::TextDocument& doc = ctx.doc();
    doc.begin_undo_group();
    std::vector<std::string> removed;
    for (std::size_t line = last + 1; line-- > first;) {
        text::LineExtent e = ctx.extent(line);
        std::size_t length = e.end - e.start;
        // Both edges are cut to the line's length. For columns 2 to 5, a line of 4 characters
        // loses 2 and 3, while a line of 1 gives an empty range and is skipped.
        text::CharOffset from = e.start + std::min(left, length);
        text::CharOffset to = e.start + std::min(right + 1, length);
        if (to <= from)
            continue;
        auto outcome =
            doc.apply_operator(text::ObjectRange{text::CharRange::ordered(from, to), false}, text::Operator::Delete);
        if (outcome)
            removed.push_back(outcome->text);
    }
    doc.end_undo_group();
    if (!removed.empty()) {
        std::string joined;
        // The pieces were gathered from the bottom line up, so they are read backwards to put the
        // register's text in reading order.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            if (it != removed.rbegin())
                joined += '\n';
            joined += *it;
        }
        ctx.registers.write(text::RegisterName::unnamed(), text::Append::No, text::RegisterEntry::make(joined, false));
    }
    ctx.select(ctx.at_column(first, left), ctx.at_column(first, left));
}

namespace {

// The character x and r act on. The caret may rest after a line's end ("$" leaves it there); vim's caret never
// does and stands on the last character, which is the one meant.
text::CharOffset character_under_caret(EditContext& ctx) {
    const text::CharOffset caret = ctx.caret();
    const text::LineExtent line = ctx.extent(ctx.line_of(caret));
    // For a line from 10 to 15, a caret at 15 becomes 14. An empty line fails the first test,
    // which keeps the result from slipping back into the line before.
    if (caret.value > line.start.value && caret.value >= line.end.value)
        return text::CharOffset(line.end.value - 1);
    return caret;
}

} // namespace

void delete_character(EditContext& ctx, std::size_t count) {
    text::CharOffset caret = character_under_caret(ctx);
    text::CharOffset end = ctx.extent(ctx.line_of(caret)).end;
    // Stops at the line's end, so the break is never removed: caret 12, end 15 and "5x" delete
    // three characters. Capping the count first keeps the addition small.
    text::CharOffset to = text::CharOffset(std::min(end.value, caret.value + std::min(count, text::kMaxCount)));
    if (to > caret)
        run_operator(ctx, text::ObjectRange{text::CharRange::ordered(caret, to), false}, text::Operator::Delete);
}

void replace_characters(EditContext& ctx, std::string_view character, std::size_t count) {
    if (ctx.read_only() || ctx.document.text() == nullptr)
        return;
    count = std::min(count, text::kMaxCount);
    text::CharOffset caret = character_under_caret(ctx);
    text::CharOffset end = ctx.extent(ctx.line_of(caret)).end;
    // It is all or nothing: with three characters left on the line, "5r" changes none of them. The
    // order test comes first because the subtraction is unsigned.
    if (end.value < caret.value || end.value - caret.value < count || count == 0)
        return;
    std::string replacement;
    replacement.reserve(character.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        replacement += character;
    // The caret ends on the last replaced character: from 10 with a count of 3 it goes to 12.
    if (ctx.edit(caret, caret + count, replacement))
        ctx.set_caret(caret + (count - 1));
}

void paste_register(EditContext& ctx, bool before, std::size_t count) {
    if (ctx.read_only() || !ctx.registers.unnamed())
        return;
    auto result =
        ctx.doc().paste(ctx.caret(), *ctx.registers.unnamed(),
                        before ? text::PasteSide::Before : text::PasteSide::After, std::min(count, text::kMaxCount));
    if (result)
        ctx.set_caret(clamp_to(ctx.buffer(), result->caret));
}

// As vim joins: each joined line loses its indent, and one space stands between the parts unless the line so far
// is empty or ends in white space, or the part is empty or starts with ")". The caret rests where the last part
// was joined on. A count past the last line joins up to it; on the last line nothing happens.
void join_lines(EditContext& ctx, std::size_t count) {
    if (ctx.read_only() || ctx.document.text() == nullptr)
        return;
    const std::size_t first = ctx.line_of(ctx.caret());
    if (first + 1 >= ctx.line_count())
        return;
    const std::size_t last =
        std::min(first + std::max<std::size_t>(std::min(count, text::kMaxCount), 2) - 1, ctx.line_count() - 1);
    const text::LineExtent head = ctx.extent(first);
    std::string joined;
    std::size_t so_far = head.end.value - head.start.value; // characters on the line so far
    char line_end = so_far == 0 ? '\0' : ctx.slice(text::CharOffset(head.end.value - 1), head.end)[0];
    std::size_t join_point = 0; // characters of `joined` before the last part
    for (std::size_t line = first + 1; line <= last; ++line) {
        const text::LineExtent extent = ctx.extent(line);
        std::string part = ctx.slice(extent.start, extent.end);
        // For a part with nothing but blanks the search returns npos, and the minimum turns that
        // into erasing the whole part.
        part.erase(0, std::min(part.find_first_not_of(" \t"), part.size()));
        // Noted before the space is added, so the caret lands on that space. It is counted in
        // characters, not bytes, because it is added to a character offset below.
        join_point = core::utf8::char_count(joined);
        if (!part.empty() && part[0] != ')' && so_far != 0 && line_end != ' ' && line_end != '\t') {
            joined += ' ';
            ++so_far;
        }
        const std::size_t part_chars = core::utf8::char_count(part);
        so_far += part_chars;
        line_end = part.empty() ? '\0' : part.back();
        joined += part;
    }
    // One edit replaces everything from the first line's end to the last line's end, line breaks
    // included.
    if (!ctx.edit(head.end, ctx.extent(last).end, joined))
        return;
    text::CharOffset caret(head.end.value + join_point);
    const text::CharOffset end = ctx.extent(first).end;
    // If the last part added nothing, the caret would stand after the line's end: "foo" joined
    // with an empty line gives 3, which is moved back to 2. An empty result has no character to
    // step back to.
    if (caret >= end && end > ctx.extent(first).start)
        caret = text::CharOffset(end.value - 1);
    ctx.set_caret(caret);
}

} // namespace editor::modes::vim
