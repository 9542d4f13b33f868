#pragma once

// The chords the studio keeps for itself whoever has the focus, the zoom chords and the terminal's
// clipboard chords. Chords match by where the key sits: X11 reports Ctrl+Shift+2 as "@", which must
// still be ⌘2.

#include <studio/app/message.hpp>

#include <gui/event.hpp>

#include <optional>

namespace studio::app::chords {

// The press with a letter or digit key read from its physical place on a US keyboard, so shifted digits
// and other layouts' letters match the chord they are pressed as.
gui::keyboard::KeyPressed by_physical_key(const gui::keyboard::KeyPressed& press);

std::optional<Message> reserved_global(const gui::keyboard::KeyPressed& press);

// ⌘Q: Ctrl+Shift+Q in control-chord mode.
bool quit_chord(const gui::keyboard::KeyPressed& press);

// 0 larger, 1 smaller, 2 default.
std::optional<std::uint8_t> zoom_step(const gui::keyboard::KeyPressed& press);

enum class ClipboardOp : std::uint8_t { Copy = 0, Paste = 1, None = 2 };
ClipboardOp clipboard_op(const gui::Key& key);

} // namespace studio::app::chords
