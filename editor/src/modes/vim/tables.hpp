#pragma once

// The tables of vim's keys, each kept beside the commands it binds, and the commands more than one
// table binds.

#include <editor/modes/vim_keymap.hpp>

#include <span>

namespace editor::modes::vim {

std::span<const Binding> normal_bindings();
std::span<const Binding> after_g_bindings();
std::span<const Binding> after_z_bindings();
std::span<const Binding> after_bracket_bindings();
std::span<const Binding> visual_bindings();
std::span<const Binding> visual_after_g_bindings();
std::span<const Binding> operator_bindings();
std::span<const Binding> inner_object_bindings();
std::span<const Binding> around_object_bindings();
std::span<const Binding> insert_bindings();
std::span<const Binding> command_line_bindings();

// A row's key, for the tables.
constexpr KeyCode ch(char c) {
    return KeyCode::character(c);
}
constexpr KeyCode named(gui::NamedKey key) {
    return KeyCode::named(key);
}

// Caret moves that normal and the visual modes share.
namespace motion {
void left(Press& p);
void right(Press& p);
void down(Press& p);
void up(Press& p);
void line_start(Press& p);
void line_end(Press& p);
void word_forward(Press& p);
void word_backward(Press& p);
void word_end(Press& p);
void last_line(Press& p);
void first_line(Press& p);
void next_match(Press& p);
void previous_match(Press& p);
void start_g(Press& p);
void start_set_mark(Press& p);
void start_jump_to_mark(Press& p);
void start_jump_to_mark_line(Press& p);
void count_digit(Press& p);
// The letter after "m", "`" or "'"; false when the key is not an ASCII letter.
bool mark_letter(Press& p);
} // namespace motion

// Keys a pending prefix reads as any character rather than from a table.
namespace pending_key {
// The character after "r"; false when the key types no single character.
bool replace_with(Press& p);
// A key after "di" or "da" that names no object still takes the count.
void drop_object(Press& p);
} // namespace pending_key

// What insert mode and the command line do with a key no row names: they type it.
namespace typing {
void insert_text(Press& p);
void append_to_line(Press& p);
} // namespace typing

} // namespace editor::modes::vim
