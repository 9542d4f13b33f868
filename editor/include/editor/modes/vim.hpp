#pragma once

// The vim key map's operations on the focused pane: caret moves, motions, operators, text objects,
// visual modes, pastes and the command line's substitution. The key tables (vim_keymap.hpp) decide
// which key reaches which operation; everything here works on an EditContext.

#include <editor/modes/edit_context.hpp>
#include <editor/modes/key_press.hpp>

#include <text/motion.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace editor::modes::vim {

// Returns the pending count or 1 and leaves none pending.
std::size_t take_count(EditContext& ctx);
// Adds a digit to the pending count; a count past text::kMaxCount stays at the cap.
void push_count_digit(EditContext& ctx, unsigned digit);

void set_caret(EditContext& ctx, text::CharOffset offset);
void restore_step(EditContext& ctx, bool changed);
void move_cursor(EditContext& ctx, text::Motion kind, std::size_t count);
void vertical_move(EditContext& ctx, long steps);
void goto_line(EditContext& ctx, std::optional<std::size_t> count, bool first);
void jump_to_mark(EditContext& ctx, char letter, bool to_line_start);
void find_match(EditContext& ctx, bool forward);
// One display row down (+1) or up (-1); with soft wrap a long line has several rows.
void display_row_move(EditContext& ctx, long step);

// A walk of display rows under soft wrap, skipping folded lines: where it stopped and the rows it could
// not take because an end of the text came first.
struct RowWalk {
    std::size_t line = 0;
    std::size_t row = 0;
    std::size_t left = 0;
};
RowWalk walk_display_rows(const text::TextBuffer& buffer, const Folds& folds, std::size_t wrap, std::size_t line,
                          std::size_t row, long n);
// Scrolls the pane by a signed number of lines and keeps the caret on screen.
void page_scroll(EditContext& ctx, long lines);

// The visual selection as a range of characters: line-wise in VisualLine; none for a block.
std::optional<text::ObjectRange> visual_range(const EditContext& ctx);
// Applies an operator to a range and stores what it removed or yanked.
void run_operator(EditContext& ctx, text::ObjectRange range, text::Operator op);
// An operator with a motion ("dw", "c$") or doubled ("dd", "yy"); false when the key is neither.
bool operator_key(EditContext& ctx, text::Operator op, std::size_t count, std::string_view key);
void object_key(EditContext& ctx, text::Operator op, std::size_t count, char around_or_inner, std::string_view key);
void run_visual_operator(EditContext& ctx, text::Operator op);
void run_visual_block_delete(EditContext& ctx);
void enter_block_insert(EditContext& ctx, bool append);
void replicate_block_insert(EditContext& ctx, const BlockInsert& insert);

void run_object_operator(EditContext& ctx, text::Operator op, bool whole_lines, std::size_t count);
void delete_character(EditContext& ctx, std::size_t count);
void replace_characters(EditContext& ctx, std::string_view character, std::size_t count);
void paste_register(EditContext& ctx, bool before, std::size_t count);
// "J": the caret's line and the lines after it, `count` lines in all and two at least, joined into one.
void join_lines(EditContext& ctx, std::size_t count);

bool enter_insert(EditContext& ctx);
void enter_append(EditContext& ctx);
void enter_insert_at_line_edge(EditContext& ctx, bool end);
// "o" / "O"; with `statement` (the statement chord) a BASIC line is numbered even when the caret line is not.
void open_line_as(EditContext& ctx, bool above, bool statement = false);

// ":s/a/b/g" over the caret line, "%s" over the text, "'<,'>s" over the visual lines. The text starts at
// the "/" after "s".
void handle_replace(EditContext& ctx, std::string_view substitution, std::size_t first_line, std::size_t last_line);

} // namespace editor::modes::vim
