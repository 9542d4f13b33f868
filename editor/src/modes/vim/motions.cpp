// Vim counts, caret moves, line jumps, marks, the search repeat and display rows.

#include <editor/modes/display_width.hpp>
#include <editor/modes/vim.hpp>

#include <core/fatal.hpp>

#include <algorithm>

namespace editor::modes::vim {

namespace {

// Rounds up, with one row for an empty line: at wrap 80, width 80 is one row and 81 is two. wrap
// must not be zero.
std::size_t rows_of(std::size_t width, std::size_t wrap) {
    return std::max<std::size_t>(1, (width + wrap - 1) / wrap);
}

std::size_t last_row_index(const text::TextBuffer& buffer, std::size_t line, std::size_t wrap) {
    text::LineExtent e = buffer.line_extent(text::LineNo(line));
    std::size_t width = display_width(buffer, e.start, e.end);
    return width == 0 ? 0 : (width + wrap - 1) / wrap - 1;
}

// The first character whose display span ends after the column, or the content end.
text::CharOffset offset_at_display_column(const text::TextBuffer& buffer, std::size_t line, std::size_t column) {
    text::LineExtent e = buffer.line_extent(text::LineNo(line));
    std::size_t width = 0;
    for (text::CharOffset at = e.start; at < e.end; ++at) {
        // A tab reaches to the next multiple of 4, so from width 5 it ends at 8 and owns columns 5
        // to 7; any other character counts as one column.
        width = buffer.char_at(at) == U'\t' ? (width / 4 + 1) * 4 : width + 1;
        if (width > column)
            return at;
    }
    return e.end;
}

} // namespace

RowWalk walk_display_rows(const text::TextBuffer& buffer, const Folds& folds, std::size_t wrap, std::size_t line,
                          std::size_t row, long n) {
    std::size_t f = std::max<std::size_t>(1, wrap);
    std::size_t k = static_cast<std::size_t>(n < 0 ? -n : n);
    std::size_t count = buffer.len_lines();
    while (k > 0) {
        if (n < 0) {
            if (row > 0) {
                std::size_t s = std::min(row, k);
                row -= s;
                k -= s;
                continue;
            }
            if (line == 0)
                break;
            --line;
            // Landing in a hidden range moves to the line above it: with 5 to 9 hidden, going up
            // from 10 reaches 9 and then 4.
            if (auto range = folds.hidden_at(line))
                line = range->first == 0 ? 0 : range->first - 1;
            row = last_row_index(buffer, line, f);
            --k;
        } else {
            text::LineExtent e = buffer.line_extent(text::LineNo(line));
            std::size_t rows = rows_of(display_width(buffer, e.start, e.end), f);
            if (row + 1 < rows) {
                std::size_t s = std::min(rows - 1 - row, k);
                row += s;
                k -= s;
                continue;
            }
            std::size_t next = line + 1;
            // Loops because one hidden range may be followed directly by another.
            while (auto range = folds.hidden_at(next))
                next = range->last + 1;
            // No visible line is left below, so the position stays and k reports the remainder.
            if (next >= count)
                break;
            line = next;
            row = 0;
            --k;
        }
    }
    return {line, row, k};
}

// Consumes the count, so a command must call this once and keep the result: a second call gives 1.
// Zero is fatal, as push_count_digit does not store it.
std::size_t take_count(EditContext& ctx) {
    if (!ctx.pane.vim_pending.count)
        return 1;
    std::size_t count = *ctx.pane.vim_pending.count;
    ctx.pane.vim_pending.count.reset();
    if (count == 0)
        core::fatal("a Vim count is never zero");
    return std::min(count, text::kMaxCount);
}

void push_count_digit(EditContext& ctx, unsigned digit) {
    std::size_t old = ctx.pane.vim_pending.count.value_or(0);
    std::size_t next = old * 10 + digit;
    // A zero with no count before it leaves none pending; after a 1 it makes 10.
    if (next == 0) {
        ctx.pane.vim_pending.count.reset();
        return;
    }
    // Counts stop growing at the cap, so a held digit key cannot build a number that freezes a command.
    ctx.pane.vim_pending.count = std::min(next, text::kMaxCount);
}

void set_caret(EditContext& ctx, text::CharOffset offset) {
    ctx.set_caret(offset);
}

// After a change to the text, either end of the selection may lie past the text's end, hence the
// clamping.
void restore_step(EditContext& ctx, bool changed) {
    if (!changed)
        return;
    ctx.select(clamp_to(ctx.buffer(), ctx.anchor()), clamp_to(ctx.buffer(), ctx.caret()));
    ctx.set_caret(clamp_to(ctx.buffer(), ctx.caret()));
}

void move_cursor(EditContext& ctx, text::Motion kind, std::size_t count) {
    auto target = ctx.buffer().motion(ctx.caret(), kind, std::min(count, text::kMaxCount));
    if (!target)
        return;
    ctx.set_caret(clamp_to(ctx.buffer(), target->offset));
}

// The steps count visible lines, negative for up. The caret aims for the column it has now, and is
// left untouched when the line does not change.
void vertical_move(EditContext& ctx, long steps) {
    std::size_t line = ctx.line_of(ctx.caret());
    std::size_t column = ctx.column_of(ctx.caret());
    auto [target, left] = ctx.pane.fold_state.step_visible(line, steps, ctx.line_count());
    (void)left;
    if (target == line)
        return;
    ctx.set_caret(ctx.at_column(target, column));
}

void goto_line(EditContext& ctx, std::optional<std::size_t> count, bool first) {
    std::size_t last = ctx.line_count() - 1;
    // The count is 1-based and must not be 0, which would wrap around: 5 gives index 4, and a
    // count past the end gives the last line.
    std::size_t line = count ? std::min(last, *count - 1) : first ? 0 : last;
    ctx.set_caret(ctx.extent(line).start);
}

void jump_to_mark(EditContext& ctx, char letter, bool to_line_start) {
    auto it = ctx.document.marks.find(letter);
    if (it == ctx.document.marks.end())
        return;
    // A mark is a bare offset, and the text may have become shorter since it was set.
    text::CharOffset target = clamp_to(ctx.buffer(), text::CharOffset(it->second));
    if (to_line_start)
        target = ctx.extent(ctx.line_of(target)).start;
    ctx.set_caret(target);
}

namespace {

constexpr std::size_t kSearchBlock = 1 << 16;

// The first match starting in [from, to) (byte offsets), reading the rope in blocks.
std::optional<std::size_t> first_match_in(const text::Rope& rope, std::string_view needle, std::size_t from,
                                          std::size_t to) {
    std::size_t size = rope.len_bytes();
    to = std::min(to, size);
    while (from < to) {
        // Reads needle.size() - 1 bytes past the block so that a match across its edge is seen
        // whole: a 4-byte needle searched from 0 reads up to 65539, enough for a match starting at
        // 65535. The needle must not be empty, or the subtraction wraps.
        std::size_t block_end = std::min(size, std::min(to, from + kSearchBlock) + needle.size() - 1);
        std::string block = rope.slice_bytes(text::ByteOffset(from), text::ByteOffset(block_end));
        auto pos = block.find(needle);
        if (pos != std::string::npos && from + pos < to)
            return from + pos;
        from += kSearchBlock;
    }
    return std::nullopt;
}

// The last match starting in [from, to) (byte offsets), reading the rope backwards in blocks.
std::optional<std::size_t> last_match_in(const text::Rope& rope, std::string_view needle, std::size_t from,
                                         std::size_t to) {
    std::size_t size = rope.len_bytes();
    to = std::min(to, size);
    while (to > from) {
        std::size_t block_start = to > from + kSearchBlock ? to - kSearchBlock : from;
        std::size_t block_end = std::min(size, to + needle.size() - 1);
        std::string block = rope.slice_bytes(text::ByteOffset(block_start), text::ByteOffset(block_end));
        auto pos = block.rfind(needle);
        while (pos != std::string::npos && block_start + pos >= to)
            pos = pos == 0 ? std::string::npos : block.rfind(needle, pos - 1);
        if (pos != std::string::npos)
            return block_start + pos;
        to = block_start;
    }
    return std::nullopt;
}

// In UTF-8 a byte of the form 10xxxxxx continues a character, so an offset pointing at one is no
// boundary; the end of the text is.
bool on_boundary(const text::Rope& rope, std::size_t byte) {
    return byte >= rope.len_bytes() ||
           (static_cast<unsigned char>(rope.slice_bytes(text::ByteOffset(byte), text::ByteOffset(byte + 1))[0]) &
            0xC0) != 0x80;
}

} // namespace

void find_match(EditContext& ctx, bool forward) {
    if (!ctx.last_search || ctx.last_search->empty())
        return;
    ctx.search_highlight = true;
    const text::Rope& rope = ctx.buffer().text();
    const std::string& needle = *ctx.last_search;
    // Literal and case-sensitive: bytes are compared and only the hit is turned into characters.
    std::size_t caret = rope.char_to_byte(ctx.caret()).value;
    std::size_t caret_char_end = ctx.caret().value < ctx.length() ? rope.char_to_byte(ctx.caret() + 1).value : caret;
    std::size_t size = rope.len_bytes();
    std::optional<std::size_t> hit;
    if (forward) {
        // Skips the character under the caret, so a match starting there is not found again; at
        // the end of the text, where there is no such character, the + 1 takes the start past the
        // end and the loop does not run.
        std::size_t from = std::max(caret_char_end, caret + 1);
        for (std::size_t at = from; at <= size && !hit;) {
            hit = first_match_in(rope, needle, at, size + 1);
            if (hit && !on_boundary(rope, *hit)) {
                at = *hit + 1;
                hit.reset();
            } else {
                break;
            }
        }
        if (!hit) {
            auto wrap = first_match_in(rope, needle, 0, size + 1);
            // After wrapping, a match counts only if it ends no later than the character under the
            // caret.
            if (wrap && *wrap + needle.size() <= caret_char_end && on_boundary(rope, *wrap))
                hit = wrap;
        }
    } else {
        // Takes only matches that end at or before the caret: at byte 10 with a 3-byte needle the
        // last start is 7. The test keeps the subtraction from wrapping.
        if (caret >= needle.size())
            hit = last_match_in(rope, needle, 0, caret - needle.size() + 1);
        if (hit && !on_boundary(rope, *hit))
            hit.reset();
        if (!hit) {
            // Wraps to the last match between the caret and the end, which may be the one at the
            // caret.
            auto wrap = last_match_in(rope, needle, caret, size + 1);
            if (wrap && on_boundary(rope, *wrap))
                hit = wrap;
        }
    }
    if (hit)
        ctx.set_caret(rope.byte_to_char(text::ByteOffset(*hit)));
}

void display_row_move(EditContext& ctx, long step) {
    if (!ctx.wrap || ctx.wrap_columns == 0) {
        vertical_move(ctx, step);
        return;
    }
    const text::TextBuffer& buffer = ctx.buffer();
    std::size_t w = ctx.wrap_columns;
    std::size_t line = ctx.line_of(ctx.caret());
    text::LineExtent e = buffer.line_extent(text::LineNo(line));
    std::size_t g = display_width(buffer, e.start, ctx.caret());
    // At the end of a line that exactly fills its rows the division gives one row too many: 80 /
    // 80 is 1 where the last row is 0.
    std::size_t row = std::min(g / w, last_row_index(buffer, line, w));
    RowWalk walk = walk_display_rows(buffer, ctx.pane.fold_state, w, line, row, step);
    if (walk.line == line && walk.row == row)
        return;
    text::LineExtent target = buffer.line_extent(text::LineNo(walk.line));
    std::size_t width = display_width(buffer, target.start, target.end);
    // Whole rows are added, which keeps the column within the row: at wrap 10, going from column
    // 25 in row 2 to row 0 shifts by -20 and gives 5.
    long shift = (static_cast<long>(walk.row) - static_cast<long>(row)) * static_cast<long>(w);
    long wanted = std::max<long>(0, static_cast<long>(g) + shift);
    std::size_t column = std::min(width, static_cast<std::size_t>(wanted));
    ctx.set_caret(offset_at_display_column(buffer, walk.line, column));
}

// Caret and view are moved by the same number of steps, but each on its own walk, so one may stop
// at the end of the text while the other still moves.
void page_scroll(EditContext& ctx, long lines) {
    ctx.pane.smooth_offset = 0;
    if (ctx.wrap && ctx.wrap_columns > 0) {
        display_row_move(ctx, lines);
        RowWalk top = walk_display_rows(ctx.buffer(), ctx.pane.fold_state, ctx.wrap_columns, ctx.pane.scroll_line,
                                        ctx.pane.wrap_row, lines);
        ctx.pane.scroll_line = top.line;
        ctx.pane.wrap_row = top.row;
        return;
    }
    std::size_t count = ctx.line_count();
    std::size_t line = ctx.line_of(ctx.caret());
    std::size_t column = ctx.column_of(ctx.caret());
    std::size_t target = ctx.pane.fold_state.step_visible(line, lines, count).first;
    ctx.set_caret(ctx.at_column(target, column));
    // The old top line is brought inside the text first, so that the walk starts on a line that
    // exists.
    ctx.pane.scroll_line =
        ctx.pane.fold_state.step_visible(std::min(ctx.pane.scroll_line, count - 1), lines, count).first;
}

} // namespace editor::modes::vim
