#pragma once

#include <gui/event.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the terminal sends the shell for a key, a wheel step and a pasted text. Plain Ctrl and Alt keep their
// terminal meaning (Ctrl+C is 0x03, Alt+x is ESC x); only the copy and paste chords belong to the window.
namespace term {

// The bytes of a cursor key: the plain sequence without modifiers (or with Shift alone when `shift_keeps_plain`),
// else ESC [ 1 ; m and the final, with m = 1 + Shift + 2·Alt + 4·Control.
std::string cursor_key(char final_char, std::string_view plain, const gui::Modifiers& modifiers,
                       bool shift_keeps_plain);

// The bytes for a key press, or none when it sends nothing. `text` is what the keyboard typed. With
// `application_cursor` (mode 1) an unmodified arrow sends ESC O A…D, as the terminal description promises.
std::optional<std::string> encode_key(const gui::Key& key, std::string_view text, const gui::Modifiers& modifiers,
                                      bool application_cursor = false);

// One wheel report: SGR (ESC [ < 64|65 ; col ; row M) or the six-byte form with coordinates capped at 255.
std::string encode_wheel(bool up, std::uint32_t col, std::uint32_t row, bool sgr);

// A pasted text as the shell should get it: line ends as Return, and inside ESC [200~ … ESC [201~ when the
// program asked for bracketed paste. An end marker inside the text is taken out, so a paste can never close
// the bracket early and run the rest as typed commands.
std::string paste_bytes(std::string_view text, bool bracketed);

// The window's copy and paste chords in the terminal (Ctrl+Shift+C and Ctrl+Shift+V here), which plain
// Ctrl+C and Ctrl+V leave to the program.
bool is_copy_chord(const gui::keyboard::KeyPressed& press);
bool is_paste_chord(const gui::keyboard::KeyPressed& press);

} // namespace term
