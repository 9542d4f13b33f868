#pragma once

// The tables of vim's keys, each kept beside the commands it binds, and the commands more than one
// table binds.

#include <editor/modes/vim_keymap.hpp>

#include <array>
#include <cstddef>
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
constexpr KeyCode ctrl(char letter) {
    return KeyCode::control(KeyCode::character(letter));
}
constexpr KeyCode ctrl(gui::NamedKey key, bool shift = false) {
    return KeyCode::control(KeyCode::named(key), shift);
}

// Vim's Control chords (control_commands.cpp).
namespace control {
void page_down(Press& p);
void page_up(Press& p);
void half_page_down(Press& p);
void half_page_up(Press& p);
void redo(Press& p);
void block_visual(Press& p);
void block_visual_toggle(Press& p);
void next_pane(Press& p);
void open_statement_below(Press& p);
void open_statement_above(Press& p);
} // namespace control

// The paging and Control rows of normal and the visual modes alike: paging by chord, and the next pane. The
// paging keys themselves turn pages before any table is asked (the editor's pane keys).
inline constexpr std::array kSharedControls{
    Binding{ctrl('f'), "page down", "a window's height down", control::page_down},
    Binding{ctrl('b'), "page up", "a window's height up", control::page_up},
    Binding{ctrl('d'), "half page down", "half a window's height down", control::half_page_down},
    Binding{ctrl('u'), "half page up", "half a window's height up", control::half_page_up},
    Binding{ctrl('w'), "next pane", "focuses the next pane", control::next_pane},
};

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

// The rows normal and the visual modes share; each mode's table adds its own "0", End and "$", which differ.
inline constexpr std::array kSharedMotions{
    Binding{named(gui::NamedKey::ArrowLeft), "left", "one character left", motion::left},
    Binding{named(gui::NamedKey::ArrowRight), "right", "one character right", motion::right},
    Binding{named(gui::NamedKey::ArrowDown), "down", "one line down", motion::down},
    Binding{named(gui::NamedKey::ArrowUp), "up", "one line up", motion::up},
    Binding{named(gui::NamedKey::Home), "line start", "to the line's start", motion::line_start},
    Binding{ch('h'), "left", "one character left", motion::left},
    Binding{ch('l'), "right", "one character right", motion::right},
    Binding{ch('j'), "down", "one line down", motion::down},
    Binding{ch('k'), "up", "one line up", motion::up},
    Binding{ch('w'), "word", "to the next word's start, per count", motion::word_forward},
    Binding{ch('b'), "word back", "to the previous word's start, per count", motion::word_backward},
    Binding{ch('e'), "word end", "to the word's end, per count", motion::word_end},
    Binding{ch('1'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('2'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('3'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('4'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('5'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('6'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('7'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('8'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('9'), "count", "adds a digit to the count", motion::count_digit},
    Binding{ch('G'), "last line", "to the last line, or to the line of the count", motion::last_line},
    Binding{ch('g'), "g prefix", "waits for the key after g", motion::start_g},
    Binding{ch('n'), "next match", "to the search's next match", motion::next_match},
    Binding{ch('N'), "previous match", "to the search's previous match", motion::previous_match},
    Binding{ch('m'), "set mark", "waits for the mark's letter", motion::start_set_mark},
    Binding{ch('`'), "jump to mark", "waits for the mark's letter", motion::start_jump_to_mark},
    Binding{ch('\''), "jump to mark's line", "waits for the mark's letter", motion::start_jump_to_mark_line},
};

// One table made of two lists of rows.
template <std::size_t N, std::size_t M>
constexpr std::array<Binding, N + M> joined(const std::array<Binding, N>& first, const std::array<Binding, M>& second) {
    std::array<Binding, N + M> rows{};
    for (std::size_t i = 0; i < N; ++i)
        rows[i] = first[i];
    for (std::size_t i = 0; i < M; ++i)
        rows[N + i] = second[i];
    return rows;
}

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
