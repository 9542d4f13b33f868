#pragma once

// The chords the studio keeps for itself whoever has the focus, the zoom chords and the terminal's
// clipboard chords. The studio-wide chords come from the shortcut registry, parsed once into one key map
// with the few chords the registry does not list (the divider nudges, quit and zoom). Chords match by where
// the key sits: X11 reports Ctrl+Shift+2 as "@", which must still be ⌘2.

#include <studio/app/message.hpp>

#include <gui/event.hpp>
#include <ui/keys/key_chord.hpp>

#include <cstdint>
#include <string_view>

namespace studio::app::chords {

// What a studio chord does: a studio-wide message, quitting, or a zoom step.
struct Command {
    enum class Scope : std::uint8_t { Global, Quit, Zoom };
    Scope scope = Scope::Global;
    Message message;
};

// The studio's chords, built once from the shortcut registry.
const ui::keys::KeyMap<Command>& key_map();
// Builds the studio's key map and those of the editor and the file manager it hosts; the studio calls it
// as its window starts, so that no press pays for it.
void build_key_maps();

// The studio's command for a press, or none: looked up by where its key sits, and by what it types for the
// few chords named by their character.
const Command* find(const gui::keyboard::KeyPressed& press);

// Whether a press of the chord a label names ("⌘R", "⌃⌘T", "⌘+") is one of the studio's own: a tool the
// studio hosts leaves such a chord out of what it shows, since the studio answers it first.
bool takes(std::string_view label);
// Whether the studio answers a chord with a command of its own rather than passing it on as the hosted
// editor's zoom or quit: a row of the editor's that shows it would say one thing and do another.
bool answers_otherwise(const ui::keys::KeyChord& chord);

enum class ClipboardOp : std::uint8_t { Copy = 0, Paste = 1, None = 2 };
ClipboardOp clipboard_op(const gui::Key& key);

} // namespace studio::app::chords
