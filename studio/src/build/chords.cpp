#include <studio/build/chords.hpp>

#include <ui/keys/control_chords.hpp>

namespace studio::build {

// A plain ⌘ chord takes base 1 (Ctrl+Shift); one that also holds ⇧ or ⌃ takes base 2 (Ctrl+Alt), so that
// ⌘B, ⇧⌘B and ⌃⌘B stay three different presses.
std::string studio_chord(std::string_view symbols) {
    const bool more = symbols.find("⇧") != std::string_view::npos || symbols.find("⌃") != std::string_view::npos;
    return ui::keys::shown_label(more ? 2 : 1, symbols);
}

} // namespace studio::build
